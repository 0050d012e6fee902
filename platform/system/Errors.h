#pragma once
// Error types shared by the whole program. Failures are exceptions carrying a
// formatted message; a cancelled effect ends with the silent EAbort.

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace pv {

// The general error family: every error the program raises itself.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // A message made of an English text with "%d" and "%s" placeholders and
    // the values that fill them in order: what() is the filled English text,
    // and a window shows the text's translation filled with the same values.
    Exception(const std::string& format, std::vector<std::string> values);
    // The English text with its placeholders; empty for a plain message.
    const std::string& Format() const noexcept { return format_; }
    const std::vector<std::string>& Values() const noexcept { return values_; }
    // The error's type name as reported in status lines ("Exception" for the base type).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string format_;
    std::vector<std::string> values_;
};

// The "%d" and "%s" placeholders of a text filled left to right with values
// (values are never scanned for placeholders; a missing value fills nothing).
std::string FillPlaceholders(const std::string& format, const std::vector<std::string>& values);

// The silent abort: carries no message and is never shown to the user.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Type name and message of any caught error, for status lines and logs.
// The message of an error that runs out of memory.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory: the picture is too large for the memory available";

struct ErrorDescription {
    std::string className;
    std::string message;
};
ErrorDescription DescribeError(std::exception_ptr error);

} // namespace pv
