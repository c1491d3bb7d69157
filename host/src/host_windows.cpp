// The stand-in host's Windows layer: LoadLibrary for plug-ins, the system's
// UTF-8 code page for conversions, and a fiber-local slot for each thread's
// state. Each conversion is made whole and then cut to the count, never
// splitting a character; invalid input becomes U+FFFD and is reported.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host_platform.h"
#include "instrumentation.h"

namespace tessplug::platform {

namespace {

std::wstring widen(std::string_view utf8, bool& valid) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  valid = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0) > 0;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), n);
  return text;
}

std::string narrow(std::wstring_view text, bool& valid) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  valid = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr,
                              nullptr) > 0;
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
  // Paths are UTF-8 in the host's API; the wide call takes any file name.
  bool valid = true;
  HMODULE library = LoadLibraryW(widen(path, valid).c_str());
  if (!library) {
    // The system's words for why (the caller names the path).
    DWORD code = GetLastError();
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    error = n ? textToUtf8(TextView(reinterpret_cast<const CciChar*>(text), n))
              : "cannot be loaded (system error " + std::to_string(code) + ")";
    if (text) LocalFree(text);
    while (!error.empty() &&
           (error.back() == '\n' || error.back() == '\r' || error.back() == '.')) {
      error.pop_back();
    }
  }
  return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int utf8ToUnits(const char* source, CciChar* target, int count, bool& valid) {
  valid = true;
  std::wstring whole = widen(source, valid);
  int cut = std::min(count, static_cast<int>(whole.size()));
  if (cut < static_cast<int>(whole.size()) && cut > 0 &&
      IS_HIGH_SURROGATE(whole[static_cast<size_t>(cut) - 1])) {
    --cut;
  }
  std::copy_n(whole.begin(), cut, target);
  if (cut < count) target[cut] = 0;
  return cut;
}

int unitsToUtf8(const CciChar* source, char* target, int count, bool& valid) {
  valid = true;
  std::string whole = narrow(source, valid);
  int cut = std::min(count, static_cast<int>(whole.size()));
  while (cut < static_cast<int>(whole.size()) && cut > 0 &&
         (static_cast<unsigned char>(whole[static_cast<size_t>(cut)]) & 0xC0) == 0x80) {
    --cut;
  }
  std::copy_n(whole.begin(), cut, target);
  if (cut < count) target[cut] = 0;
  return cut;
}

Text utf8ToText(std::string_view utf8) {
  bool valid = true;
  return widen(utf8, valid);
}

std::string textToUtf8(TextView text) {
  bool valid = true;
  return narrow(text, valid);
}

namespace {

// Not a C++ thread_local with a destructor: in a DLL linked with the static
// C++ run-time, such destructors run from the run-time's own exit list, and
// a process whose threads had made states then hung now and then in this
// DLL's detach as it exited. A fiber-local slot's callback is run by the
// system as each thread ends, on that thread.
void WINAPI endThreadState(void* state) {
  currentThreadState = nullptr;
  delete static_cast<ThreadState*>(state);
}

struct StateSlot {
  DWORD index = FlsAlloc(endThreadState);
  StateSlot() {
    if (index == FLS_OUT_OF_INDEXES) {
      std::fputs("tessplug: no fiber-local slot is left for the threads' state\n", stderr);
      std::abort();
    }
  }
  // The callback lives in this DLL: the slot goes with it.
  ~StateSlot() { FlsFree(index); }
};

}  // namespace

ThreadState* newThreadState() {
  static StateSlot slot;
  auto* state = new ThreadState;
  FlsSetValue(slot.index, state);
  return state;
}

}  // namespace tessplug::platform
