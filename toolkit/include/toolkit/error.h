// Error reporter and assertion reporter.
//
// Every module that reports names itself once:
//     static const char THIS_FILE[] = "src\\resource";
// and then uses ThrowError("message") and dassert(expression).
#pragma once
#include <cstdint>

enum ErrorFlags : uint8_t { EF_NONE = 0, EF_CANRETRY = 1, EF_CANIGNORE = 2 };
enum ErrorSeverity : int32_t { ES_WARNING = 0, ES_ERROR = 1 };
enum ErrorResult : int32_t { ER_IGNORE = 0, ER_RETRY = 1 };

#pragma pack(push, 1)
struct Error {
    const char* module;
    int32_t line;
    const char* description;
    int32_t severity;
    ErrorFlags flags;
    int32_t subCode;
};
#pragma pack(pop)

using ErrorHandler = ErrorResult (*)(const Error& error);

ErrorHandler errSetHandler(ErrorHandler handler);
ErrorResult _ThrowError(const char* module, int32_t line, const char* description,
                        int32_t severity);
[[noreturn]] ErrorResult DefaultHandler(const Error& error);
// Lets the next _ThrowError reach the handler again. Programs never call it:
// it is for a harness whose handler leaves by longjmp and starts anew.
void errRearm();

[[noreturn]] void __dassert(const char* expression, const char* file, int32_t line);

#define ThrowError(description) _ThrowError(THIS_FILE, __LINE__, (description), ES_ERROR)
#define dassert(expression) ((expression) ? (void)0 : __dassert(#expression, THIS_FILE, __LINE__))
