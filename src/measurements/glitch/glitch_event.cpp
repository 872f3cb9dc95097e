// The names of the kinds of glitch.
#include "glitch_event.h"

namespace tonalyx::measurements {

std::string_view GlitchKindName(GlitchKind kind) {
    switch (kind) {
        case GlitchKind::Drop:
            return "drop";
        case GlitchKind::Insert:
            return "insert";
        case GlitchKind::Gap:
            return "gap";
        case GlitchKind::Click:
            return "click";
        case GlitchKind::LevelStep:
            return "level step";
        case GlitchKind::LostTone:
            return "lost tone";
    }
    return "?";
}

std::string_view GlitchKindSlug(GlitchKind kind) {
    switch (kind) {
        case GlitchKind::LevelStep:
            return "level-step";
        case GlitchKind::LostTone:
            return "lost-tone";
        default:
            return GlitchKindName(kind);
    }
}

}  // namespace tonalyx::measurements
