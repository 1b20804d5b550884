#pragma once
// What the GUI layer's source files share and nothing else includes.

#include "platform/gui.hpp"

namespace cp::gui_parts {

/// A widget that is drawn and takes presses: enabled, on an object that is active and staying.
inline bool shown(const Widget& w) {
    return w.enabled && w.gameObject().activeInHierarchy() && !w.gameObject().pendingRemoval();
}

}  // namespace cp::gui_parts
