#pragma once

// On Windows the tool is not linked with libusb: libusb-1.0.dll is loaded from the program's
// own folder when the first board command needs it, so that a machine without the DLL still
// runs everything that needs no board. Elsewhere libusb is linked and this does nothing.

namespace qv20 {

#ifdef _WIN32
// Loads the DLL once; later calls return at once. Raises ExitRequest, status 1, with
// "libusb-1.0.dll not found: put it beside wendrel.exe (see README, Windows)" when it is not
// there, or with the reason when it is there but cannot be used.
void load_libusb();
#else
inline void load_libusb() {}
#endif

}  // namespace qv20
