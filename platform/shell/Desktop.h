#pragma once
// What the desktop session offers.

namespace shell {

// True when a compositing manager runs: on X11 the selection _NET_WM_CM_S0 has an owner;
// a Wayland session always composites. False on other platforms (offscreen among them).
bool compositingManagerRunning();

} // namespace shell
