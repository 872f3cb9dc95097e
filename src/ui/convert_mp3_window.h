// The "Convert to MP3" window (Mp3ConversionWindow): turns the last recording into an
// MP3 file beside it by running the external encoder, and shows the busy
// cursor while the encoder runs. UI thread; shown modally by the main window.
#pragma once

#include "core/engine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QProcess;
class QPushButton;
class QTimer;

namespace tonalyx::ui {

class Mp3ConversionWindow : public QDialog {
    Q_OBJECT

  public:
    explicit Mp3ConversionWindow(Engine& engine, QWidget* parent = nullptr);
    ~Mp3ConversionWindow() override;

    // The window's controls, named as on the form.
    QLabel* LabMP3Settings;
    QLabel* LabBitRate;
    QComboBox* CmbBoxBitRate;
    QLabel* LabMode;
    QComboBox* CmbBoxMode;
    QLabel* LabFileName;
    QLabel* LabResult;  // how the last conversion ended: the file written, or the error
    QPushButton* BtnConvert;
    QPushButton* BtnClose;
    QTimer* EncoderWatchTimer;  // 100 ms busy-cursor watch while the window is shown

    // Handlers, public so that the main window and tests can drive them.
    void FormShow();
    void ConvertToMp3();
    void ShowEncoderBusy();
    void FormClose();

    // True while an encoder started from this window still runs.
    bool EncoderRunning() const;
    // True while this window has set the busy cursor.
    bool BusyCursorShown() const { return busyCursor_; }
    // How long an encoder may go without progress before the watch gives up
    // on it (10 minutes; tests shorten it).
    void SetHungEncoderTimeout(int ms);

  signals:
    // An encoder run ended: `ok` when it exited normally with code 0.
    void ConversionFinished(bool ok);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    Engine& engine_;
    struct Encoder {
        QProcess* process = nullptr;
        QString errorFile;  // its error channel
        QString mp3File;
        qint64 progressSizes = -2;  // sizes of both files at the last check
        QElapsedTimer sinceProgress;
        bool operator==(const Encoder& other) const { return process == other.process; }
    };

    void StartEncoder();
    void EncoderEnded(QProcess* process, bool ok, const QString& failure);
    void CheckEncoderProgress();
    void SetBusyCursor(bool busy);

    QList<Encoder> encoders_;
    QTimer* progressTimer_ = nullptr;
    int hungEncoderMs_ = 10 * 60 * 1000;
    bool busyCursor_ = false;
};

// The one conversion window, created at start by the main window.

}  // namespace tonalyx::ui
