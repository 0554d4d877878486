/* The dependency of a stand-in libusb-1.0.dll, built but never put beside it. */
__declspec(dllexport) int qv20_absent(void) {
    return 0;
}
