#ifndef ZUVRA_SDK_MSC_API_H
#define ZUVRA_SDK_MSC_API_H

/* libMSC_MIL: the media-service client library's C interface.
 *
 * Every function returns a signed 32-bit result: 0 for success, a positive
 * handle from MSC_Open and MSC_OpenFile, or a negative code:
 *   -1 memory exhausted        -2 bad parameter        -3 folder or file unusable
 *   -4 MDX file missing        -5 no open printer, or no lock held
 *   -6 not supported           -7 no server, or printer not listed
 *   -8 buffer missing or short (the needed size is written to *size)
 *   -9 already registered or held                    -10 not found
 *   -11 the application refused a document request  -12 the server refused
 *   -13 the model flag is up   -14 server version too old
 *   -9999 any other failure
 *
 * Texts are zero-terminated UTF-8. Text results follow one rule: call with
 * buf NULL to learn the size (including the terminator) in *size, then with
 * a buffer of that size. Callbacks run on a thread of the library; the text
 * they receive is valid during the call only. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One server that answered MSC_SearchServers; the list belongs to the
 * library until MSC_DeleteSearchedInfo. */
typedef struct _ServerInfo_t {
  const char* ip;
  const char* version;
  uint64_t reserved;
  struct _ServerInfo_t* next;
} _ServerInfo_t;

/* (handle, kind: 0 media update, 1 bank change, notification text, context) */
typedef void (*MSC_ReceiverFunc)(int handle, int kind, const char* text, const void* context);

/* Open types of MSC_Open. */
enum {
  MSC_OPEN_BY_IP = 0,
  MSC_OPEN_BY_NAME = 1,
  MSC_OPEN_BY_SERIAL = 2,
  MSC_OPEN_BY_MODEL = 3,
  MSC_OPEN_BY_SERIAL_LOCAL = 4
};

int MSC_Open(const char* printer, int open_type);
int MSC_OpenFile(const char* path);
int MSC_Close(int handle);
int MSC_GetMPSList(int handle, int list_id, int* size, char* buf, const char* lang);
int MSC_GetMPSListXML(int handle, int* size, char* buf);
int MSC_GetMPSData(int handle, int bank, int pmi, int data_id, int* size, char* buf, const char* lang);
int MSC_GetMPSDataXML(int handle, int bank, int xml_data_id, int* size, char* buf);
int MSC_WriteIccProfileToFile(int handle, int bank, int pmi, int profile_type, const char* path);
int MSC_WriteAllIccProfilesToFile(int handle, const char* path);
int MSC_AddReceiver(int handle, MSC_ReceiverFunc func, const void* context);
int MSC_RemoveReceiver(int handle, MSC_ReceiverFunc func);
int MSC_StartMonitoring(int handle);
int MSC_StopMonitoring(int handle);
int MSC_Update(int handle);
int MSC_GetPrinterStatus(int handle, int type, int* size, char* buf);
int MSC_SetMDXToPrinter(int handle, int bank, const char* path);
int MSC_GetMDXData(int handle, int bank, int id, int* size, char* buf);

int MSC_GetPrinters(int type, int* size, char* buf);
int MSC_GetServerInfo(const char* ip, int* size, char* buf);
int MSC_UpdatePrinterList(const char* ip, const char* option);
int MSC_SearchServers(const char* info, int open_type, int timeout_ms, _ServerInfo_t** out);
int MSC_DeleteSearchedInfo(_ServerInfo_t* first);
int MSC_GetMDXFileFromServer(const char* server_ip, const char* name, uint64_t id, const char* folder);
int MSC_GetMDXFile(const char* name, uint64_t id, const char* folder);
int MSC_SetMDXFileToServer(const char* server_ip, const char* unused, const char* path, uint64_t* id);
int MSC_SetMDXFile(const char* unused, const char* path, uint64_t* id);

#ifdef __cplusplus
}
#endif

#endif
