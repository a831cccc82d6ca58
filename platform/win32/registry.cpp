/*
 * Forwards registry calls to the system functions of the same names and returns their result codes
 * unchanged. Calls that open or create a key go through a KeyReceiver, which lends the system a
 * native handle and then copies it to the caller in our type. The other calls need only casts, so
 * their outputs land directly in the caller's variables. A key obtained here belongs to the
 * caller, who must hand it to RegCloseKey.
 */
#include "platform/registry.h"

#include "platform/win32/handles.h"

#include <windows.h>

namespace platform {
namespace {

::HKEY Native(HKEY key) {
  return win32::ToNative<::HKEY>(key);
}

// Fills our handle from the system's only when the call gave one.
class KeyReceiver {
 public:
  // A null pointer is accepted: get() then gives the system null as well, so the system itself
  // judges the missing argument.
  explicit KeyReceiver(HKEY* ours) : ours_(ours) {}
  ::HKEY* get() { return ours_ ? &native_ : nullptr; }
  LONG Deliver(LONG code) {
    // The copy does not depend on code: if a failed call leaves native_ null, the caller's handle
    // becomes 0.
    if (ours_) *ours_ = win32::FromNative<HKEY>(native_);
    return code;
  }

 private:
  HKEY* ours_;
  ::HKEY native_ = nullptr;
};

::FILETIME* NativeTime(FILETIME* ours) {
  // No copy is made; the system writes into the caller's record, which is why the layouts must
  // match.
  return reinterpret_cast<::FILETIME*>(ours);
}

static_assert(sizeof(FILETIME) == sizeof(::FILETIME));

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
  KeyReceiver receiver(result);
  // The system call is Deliver's argument, so it has finished filling native_ before Deliver reads
  // it.
  return receiver.Deliver(::RegOpenKeyExA(Native(key), subKey, options, access, receiver.get()));
}

LONG RegConnectRegistryA(const char* machineName, HKEY root, HKEY* result) {
  KeyReceiver receiver(result);
  return receiver.Deliver(::RegConnectRegistryA(machineName, Native(root), receiver.get()));
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, const char* keyClass,
                     DWORD options, REGSAM access, const void* security, HKEY* result,
                     DWORD* disposition) {
  KeyReceiver receiver(result);
  // The system's signature takes non-const pointers here and for the class name, hence the
  // const_casts.
  auto* attributes = static_cast<::SECURITY_ATTRIBUTES*>(const_cast<void*>(security));
  ::DWORD nativeDisposition = 0;
  LONG code =
      ::RegCreateKeyExA(Native(key), subKey, reserved, const_cast<char*>(keyClass), options, access,
                        attributes, receiver.get(), disposition ? &nativeDisposition : nullptr);
  // Written whatever the result code; it starts at 0, so 0 is what the caller sees if the system
  // sets nothing.
  if (disposition) *disposition = nativeDisposition;
  return receiver.Deliver(code);
}

LONG RegCloseKey(HKEY key) {
  return ::RegCloseKey(Native(key));
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  return ::RegDeleteKeyA(Native(key), subKey);
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  return ::RegDeleteValueA(Native(key), valueName);
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* keyClassSize, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
  // Both DWORD types are 32 bits wide but distinct to the compiler, so each pointer needs a cast;
  // null pointers stay null.
  return ::RegQueryInfoKeyA(
      Native(key), keyClass, reinterpret_cast<::DWORD*>(keyClassSize),
      reinterpret_cast<::DWORD*>(reserved), reinterpret_cast<::DWORD*>(subKeys),
      reinterpret_cast<::DWORD*>(maxSubKeyLength), reinterpret_cast<::DWORD*>(maxClassLength),
      reinterpret_cast<::DWORD*>(values), reinterpret_cast<::DWORD*>(maxValueNameLength),
      reinterpret_cast<::DWORD*>(maxValueLength),
      reinterpret_cast<::DWORD*>(securityDescriptorSize), NativeTime(lastWriteTime));
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* keyClassSize, FILETIME* lastWriteTime) {
  return ::RegEnumKeyExA(Native(key), index, name, reinterpret_cast<::DWORD*>(nameSize),
                         reinterpret_cast<::DWORD*>(reserved), keyClass,
                         reinterpret_cast<::DWORD*>(keyClassSize), NativeTime(lastWriteTime));
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   unsigned char* data, DWORD* dataSize) {
  return ::RegEnumValueA(Native(key), index, name, reinterpret_cast<::DWORD*>(nameSize),
                         reinterpret_cast<::DWORD*>(reserved), reinterpret_cast<::DWORD*>(type),
                         data, reinterpret_cast<::DWORD*>(dataSize));
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                      unsigned char* data, DWORD* dataSize) {
  return ::RegQueryValueExA(Native(key), valueName, reinterpret_cast<::DWORD*>(reserved),
                            reinterpret_cast<::DWORD*>(type), data,
                            reinterpret_cast<::DWORD*>(dataSize));
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                    const unsigned char* data, DWORD dataSize) {
  return ::RegSetValueExA(Native(key), valueName, reserved, type, data, dataSize);
}

}  // namespace platform
