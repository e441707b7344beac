/* Compiles the library's header as C: outside programs may be written in C. */
#include "engine/receiver/usblib/tolvaneusb.h"

int tolvaneusb_header_check(void) {
    LibFunctionTable table;
    TolvaneSlotRecord records[8];
    int count = 8;
    (void)sizeof records;
    if (!TolvaneLibInit(&table)) return 0;
    return EnumDevices(records, &count, 0) + (int)GetDLLVersion();
}
