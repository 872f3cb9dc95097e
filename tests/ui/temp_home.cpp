#include "temp_home.h"

#include "support/scratch_home.h"

#include <QSettings>

namespace {
// Forces the scratch home into place at static-initialisation time, before
// any Qt object of this process caches a configuration path.
[[maybe_unused]] const bool kHomeReady = !ScratchHomePath().empty();
}  // namespace

QString TempHome() { return QString::fromStdString(ScratchHomePath()); }

void ClearStoredSettings() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
    store.clear();
    store.sync();
}
