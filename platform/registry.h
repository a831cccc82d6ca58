// The per-user and per-machine registry. Every function returns a result code, 0 on success.
#pragma once

#include "platform/types.h"

namespace platform {

// The opened key comes back through result, since the return value is taken up by the code. Each
// key opened, connected or created is given back with RegCloseKey.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegConnectRegistryA(const char* machineName, HKEY root, HKEY* result);
// The disposition tells a key newly created from one that already existed.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                     DWORD options, REGSAM access, const void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegDeleteKeyA(HKEY key, const char* subKey);
LONG RegDeleteValueA(HKEY key, const char* valueName);
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* keyClassSize, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorSize, FILETIME* lastWriteTime);
// Enumeration goes by index from 0 until the code reports no more items. nameSize is read as the
// buffer's room and written as the name's length, so it must be set again before each call.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* keyClassSize, FILETIME* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   unsigned char* data, DWORD* dataSize);
// dataSize works both ways too, counted in bytes.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                      unsigned char* data, DWORD* dataSize);
// Here dataSize is passed by value, as the data is only read.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                    const unsigned char* data, DWORD dataSize);

}  // namespace platform
