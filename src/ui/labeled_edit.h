// An edit box with its own caption beside it (the labelled edits of the main
// window: frequency boxes, pulse and level readouts). UI thread.
#pragma once

#include <QLineEdit>

class QLabel;

namespace tonalyx::ui {

class LabeledEdit : public QLineEdit {
  public:
    enum class LabelSide { Above, Left, Right };

    // The caption is a sibling label in `parent`, named <objectName>Label.
    LabeledEdit(const QString& caption, QWidget* parent);

    QLabel* EditLabel() const { return label_; }
    // Places the edit at (x, y, width, height) and its caption on `side`,
    // `gap` pixels away, vertically centred for Left/Right.
    void SetBounds(int x, int y, int width, int height, LabelSide side, int gap = 4);
    // The caption's width for Left: the edit starts at x + labelWidth + gap.
    void SetLabelWidth(int width) { labelWidth_ = width; }
    // Puts the caption anywhere in the parent (a caption, a trackbar, then the edit).
    void SetLabelGeometry(const QRect& bounds);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QLabel* label_;
    int labelWidth_ = -1;
};

// Sets the text of an edit only when it differs, so that its change handler
// runs only on a real change.
void SetTextIfChanged(QLineEdit* edit, const QString& text);

}  // namespace tonalyx::ui
