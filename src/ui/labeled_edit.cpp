#include "ui/labeled_edit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace tonalyx::ui {

LabeledEdit::LabeledEdit(const QString& caption, QWidget* parent)
    : QLineEdit(parent), label_(new QLabel(caption, parent)) {
    label_->setBuddy(this);
}

void LabeledEdit::SetBounds(int x, int y, int width, int height, LabelSide side, int gap) {
    const QFontMetrics metrics(label_->font());
    const int textWidth = metrics.horizontalAdvance(label_->text()) + 2;
    const int captionWidth = labelWidth_ > 0 ? labelWidth_ : textWidth;
    const int captionHeight = metrics.height();
    label_->setObjectName(objectName() + "Label");
    switch (side) {
        case LabelSide::Above:
            setGeometry(x, y, width, height);
            label_->setGeometry(x, y - captionHeight - gap + 2, std::max(width, captionWidth),
                                captionHeight);
            break;
        case LabelSide::Left:
            label_->setGeometry(x, y + (height - captionHeight) / 2, captionWidth, captionHeight);
            setGeometry(x + captionWidth + gap, y, width, height);
            break;
        case LabelSide::Right:
            setGeometry(x, y, width, height);
            label_->setGeometry(x + width + gap, y + (height - captionHeight) / 2, captionWidth,
                                captionHeight);
            break;
    }
}

void LabeledEdit::SetLabelGeometry(const QRect& bounds) {
    label_->setObjectName(objectName() + "Label");
    label_->setGeometry(bounds);
}

void LabeledEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) label_->setEnabled(isEnabled());
    QLineEdit::changeEvent(event);
}

void LabeledEdit::showEvent(QShowEvent* event) {
    label_->setVisible(true);
    QLineEdit::showEvent(event);
}

void LabeledEdit::hideEvent(QHideEvent* event) {
    if (isHidden()) label_->setVisible(false);
    QLineEdit::hideEvent(event);
}

void SetTextIfChanged(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

}  // namespace tonalyx::ui
