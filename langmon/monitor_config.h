// What the language monitor reads about its printer and its own settings,
// and what it writes to the registry: port kinds, the operating-system
// version test, the capability file's section of the driver, the monitor
// settings key, printer data values and the per-port registry writer. All
// registry access goes through the MONITORREG functions of the spooler.
#pragma once

#include "langmon/monitor_records.h"

struct PortClass {
  DWORD kind;
  DWORD subtype;
};

// The kind and subtype of a port name (the printer's port when none is
// given): the prefix table, then a name with exactly three dots (a plain
// IPv4 address), else 0, 0.
PortClass ClassifyPortName(const char* printerName, const char* portName);
BOOL IsNtVersionAtLeast(const PortContext* port, DWORD major, DWORD minor);

// Spooler information (8-bit printer names, OEM code page).
PRINTER_INFO_2W* GetPrinterInfo2(HANDLE printer);  // LocalFree
// The DRIVER_INFO_n of the record's printer (the spooler printer opened when
// needed), LocalAlloc'ed; NULL when it cannot be read.
LPBYTE GetPrinterDriverInfo(PortContext* port, DWORD level);
PRINTER_INFO_2W* GetPrinterInfo2ByName(const char* printerName);
PRINTER_INFO_5W* GetPrinterInfo5ByName(const char* printerName);
BOOL OpenSpoolerPrinter(PortContext* port);
void CloseSpoolerPrinter(PortContext* port);
DWORD GetDriverNameOfPrinter(const char* printerName, char* buffer, DWORD size);
BOOL GetDriverFolder(PortContext* port, char* buffer, DWORD size, DWORD* length);
BOOL IsJobDeleting(PortContext* port);

// Registry reads through MONITORREG.
struct MonitorRegRead {
  const char* valueName;
  BYTE* data;   // NULL asks for the size only
  DWORD* size;  // in: the room in data, out: the value's size
  BOOL ok;      // out: read, and not empty
};
// Reads values of one key, opened once; TRUE when every one was read.
BOOL QueryMonitorRegValues(const PortContext* port, HANDLE root, const char* subkey, DWORD count,
                           MonitorRegRead* reads);
BOOL QueryMonitorRegValue(const PortContext* port, HANDLE root, const char* subkey, const char* valueName, BYTE* data,
                          DWORD* size);
// A text value (UTF-16) of at most maxBytes bytes, LocalAlloc'ed and ended:
// an odd last byte, half a character, is dropped. NULL when the value is
// missing, empty or longer.
LPWSTR QueryMonitorRegText(const PortContext* port, HANDLE root, const char* subkey, const char* valueName,
                           DWORD maxBytes);
BOOL ReadPrinterDriverData(const PortContext* port, const char* printerName, const char* valueName, BYTE* data,
                           DWORD size);
BOOL ReadMonitorSetting(const PortContext* port, const char* printerName, const char* valueName, BYTE* data,
                        DWORD size);
// Values of the monitor's settings key of the printer's driver, the driver
// looked up once; a printer whose driver is not found reads nothing and
// counts every read as done.
BOOL ReadMonitorSettings(const PortContext* port, const char* printerName, DWORD count, MonitorRegRead* reads);
DWORD ReadContinuousJobInterval(const PortContext* port);
DWORD ReadWarningDispConfirmTime(const PortContext* port);

// The capability values of the driver's CapabilitySection, from the first
// "zw*.cap" file of the driver folder whose [Capability] names the driver,
// else from the driver's own capability file (its dependent file ending in
// ".CAP", which the plug-ins read).
BOOL ReadCapabilityFile(PortContext* port, const char* driverName);
void FreeCapabilityValues(PortContext* port);

// The registry writer: one thread per port that stores every value the
// port writes, as REG_BINARY, through MONITORREG CreateKey and SetValue.
struct RegistryWriteRequest {
  HANDLE root;
  const char* subkey;
  DWORD options;
  DWORD access;
  const char* valueName;
  const BYTE* data;
  DWORD size;
};
struct RegistryWriter {
  HANDLE thread;
  DWORD threadId;
  HANDLE requestEvent;
  HANDLE stopEvent;
  RegistryWriteRequest* volatile request;
  volatile LONG pending;
  volatile LONG result;
  volatile LONG busy;
  PortContext* port;
};
BOOL StartRegistryWriter(PortContext* port);
void StopRegistryWriter(PortContext* port);
BOOL RequestRegistryWrite(PortContext* port, const RegistryWriteRequest& fields);
BOOL WritePrinterDriverData(PortContext* port, const char* printerName, const char* valueName, const BYTE* data,
                            DWORD size);
BOOL StoreDensityAnswer(PortContext* port, const char* portName, const char* text, DWORD length);

// The monitor's own folder, from the module handle kept by DllMain.
BOOL GetModuleFolder(char* buffer, DWORD size, DWORD* length);
// TRUE when the file opens for reading (ANSI path).
BOOL FileExists(const char* path);
// A file found as named, else (a bare name) in the monitor's folder, the
// system folder, the Windows folder or a folder of PATH.
BOOL FindFileOnSearchPath(const char* fileName);
