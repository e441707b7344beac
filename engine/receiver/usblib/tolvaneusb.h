/* The receiver library libtolvaneusb.so: open a receiver, load its firmware and FPGA, and
   send it commands. C interface for programs outside this tree; the programs of this tree
   reach the same functions through the table that TolvaneLibInit fills (lib_functions.h).

   Several processes of one user may use the library at once: they share a table of eight
   slots, one per receiver, so that each process takes a different receiver.

   Result codes. Open, OpenById, Close, SetAttenuator, SetPreselector: 1 success, 0 failure.
   FirmwareDownload: 0 loaded, 1 file missing or refused (or no firmware file configured;
   TolvaneLibFileError names a refused one), 2 USB error or the receiver did not come back,
   3 malformed HEX line, 4 unsupported HEX record.
   FpgaConfig: 0 configured, 1 file missing or refused, 2 USB error or failed load, 3 no
   firmware loaded yet, 4 and 5 the receiver's configuration errors 17 and 18. */
#ifndef TOLVANEUSB_H
#define TOLVANEUSB_H

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVANEUSB_API __attribute__((visibility("default")))

/* One slot of the shared table, as EnumDevices copies it out (40 bytes). */
typedef struct TolvaneSlotRecord {
    char name[32];   /* receiver name, NUL-terminated; empty when never named */
    int index;       /* the slot's number, 0..7 */
    int inUse;       /* 1 while a process has the receiver open */
} TolvaneSlotRecord;

/* The stream callback: one complete transfer and the caller's context. */
typedef int (*TolvaneStreamCallback)(unsigned char* buffer, void* context);

/* The library's entry points in the order the programs keep them. Entries this build does
   not provide stay null; the programs' wrappers check every entry. */
typedef struct LibFunctionTable {
    int (*Open)(void);
    int (*Close)(void);
    int (*FirmwareDownload)(const char* hexPath);
    int (*FpgaConfig)(const char* name, const unsigned char* keyRecord);
    const char* (*GetDeviceName)(void);
    const char* (*GetFriendlyDeviceName)(void);
    int (*SetAttenuator)(int code);
    int (*SetPreselector)(int code);
    int (*Sio)(const unsigned char* bytes, int count);
    int (*GetInputData)(unsigned char* buffer, int length);
    int (*StartAsyncInput)(int transferBytes, TolvaneStreamCallback callback, void* context);
    int (*StopAsyncInput)(void);
    int (*EepromRead)(unsigned char* destination, unsigned short address, unsigned char length);
    int (*EepromWrite)(unsigned char* source, unsigned short address, unsigned char length);
    unsigned int (*GetDLLVersion)(void);
    int (*RawCommand)(unsigned char* reply, const unsigned char* command, int length);
} LibFunctionTable;

/* Fills `table` (may be null), attaches to the shared slot table and chooses the first free
   slot. 1 success; 0 when no USB backend is available, the table cannot be had or all
   eight slots are in use. */
TOLVANEUSB_API int TolvaneLibInit(LibFunctionTable* table);
/* Why the last TolvaneLibInit returned 0 (no USB access, no receiver, the shared table), with
   what the user can do about it, as one line of text; empty after a success. Valid until the
   next TolvaneLibInit. Not in LibFunctionTable. */
TOLVANEUSB_API const char* TolvaneLibInitError(void);
/* Why the last FirmwareDownload or FpgaConfig that returned 1 did when its file is there but
   was refused, naming the file and what it is ("/opt/tolvane/tolvane2m24v21.sbs is not a
   regular file (a FIFO)", "... is larger than 16 MiB", "... cannot be read (Permission
   denied)"); empty when the file is missing or none is configured, and after any other
   result. Valid until the next FirmwareDownload or FpgaConfig. Not in LibFunctionTable. */
TOLVANEUSB_API const char* TolvaneLibFileError(void);
/* Closes the receiver if still open, stops the library's thread, leaves the table. 1. */
TOLVANEUSB_API int TolvaneLibFree(void);

/* Opens the receiver of the chosen slot (the n-th receiver present) and marks the slot in
   use. OpenById chooses the slot first (0..7). */
TOLVANEUSB_API int Open(void);
TOLVANEUSB_API int OpenById(int slot);
/* Sends the close command (stops the stream), closes the receiver and frees the slot. 1. */
TOLVANEUSB_API int Close(void);

/* Names the free receivers (first call per table, or always when `force` is set: that loads
   their firmware), then copies min(*count, 8) slot records into `records` and returns the
   number of copied slots that are free and named (also stored in *count). 0 for null
   arguments. */
TOLVANEUSB_API int EnumDevices(TolvaneSlotRecord* records, int* count, int force);

/* The receiver's product string, and its manufacturer and product; empty while closed. */
TOLVANEUSB_API const char* GetDeviceName(void);
TOLVANEUSB_API const char* GetFriendlyDeviceName(void);

/* Loads the microcontroller's program: null for the built-in one (on a real receiver, the
   HEX file the settings name), else an Intel HEX file; waits for the receiver to come back
   and re-opens it. */
TOLVANEUSB_API int FirmwareDownload(const char* hexPath);
/* Configures the FPGA. With a key record (8 bytes, bytes 0..5 the seed) the file is the
   executable's folder + name + ".sbs", descrambled; without, `name` is the whole path. */
TOLVANEUSB_API int FpgaConfig(const char* name, const unsigned char* keyRecord);

/* Reads `length` EEPROM bytes: 1 read, 0 for length 0 or a failed transfer, else the
   receiver's status (the destination is then zeroed). */
TOLVANEUSB_API int EepromRead(unsigned char* destination, unsigned short address, unsigned char length);
/* Not supported: -1. */
TOLVANEUSB_API int EepromWrite(unsigned char* source, unsigned short address, unsigned char length);

/* Attenuator code (low 4 bits) and preselector band (0..15); 0 until firmware is loaded. */
TOLVANEUSB_API int SetAttenuator(int code);
TOLVANEUSB_API int SetPreselector(int code);

/* Sends the control block (count 0..5 bytes); returns reply bytes 1..4 as a little-endian
   32-bit value, 0 for a count above 5 or a failed transfer. */
TOLVANEUSB_API int Sio(const unsigned char* bytes, int count);

/* Writes `length` command bytes and reads `length` reply bytes. Returns 0. */
TOLVANEUSB_API int RawCommand(unsigned char* reply, const unsigned char* command, int length);

/* 0x3000A. */
TOLVANEUSB_API unsigned int GetDLLVersion(void);

/* The sample stream. StartAsyncInput keeps eight reads of `transferBytes` (1 .. 1 MiB) in
   flight on the stream pipe and calls `callback` on a thread of the library's own with every
   complete transfer, in the order the receiver sent them; the buffer is read again as soon
   as the callback returns. 1 started; 0 while a stream runs, with no open receiver, for a
   size out of range or a null callback. The callback must not call the library's other
   entries, except GetStreamStatus. */
TOLVANEUSB_API int StartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context);
/* 1, also when no stream runs. When it returns no callback runs or will run. From the
   callback it does nothing and returns 0: the stop would wait for that very callback. */
TOLVANEUSB_API int StopAsyncInput(void);
/* One synchronous read of `length` bytes from the stream pipe: 1 when all arrived, else 0
   (also while a stream runs). */
TOLVANEUSB_API int GetInputData(unsigned char* buffer, int length);

/* The stream's counters since its last start, and its fault state. */
#define TOLVANE_STREAM_OK 0
#define TOLVANE_STREAM_FAULT_SILENT 1  /* no transfer ended for 200 ms; clears when one does */
#define TOLVANE_STREAM_FAULT_REMOVED 2 /* the receiver left the bus; stays until a new start */
typedef struct TolvaneStreamStatus {
    unsigned long long delivered;      /* complete transfers handed to the callback */
    unsigned long long shortTransfers; /* transfers that ended short, never handed on */
    unsigned long long failed;         /* reads that ended with an error or a stall */
    unsigned long long resubmitted;    /* failed reads submitted again */
    int streaming;                     /* 1 while the stream thread runs */
    int fault;                         /* TOLVANE_STREAM_... */
} TolvaneStreamStatus;
/* Fills `status` (zeros before the first start): 1, or 0 for null. Not in LibFunctionTable. */
TOLVANEUSB_API int GetStreamStatus(TolvaneStreamStatus* status);

#ifdef __cplusplus
}
#endif

#endif
