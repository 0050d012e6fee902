#include "platform/system/Errors.h"

#include <new>
#include <utility>

namespace pv {

std::string FillPlaceholders(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')) {
            if (next < values.size())
                out += values[next];
            ++next;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

Exception::Exception(const std::string& format, std::vector<std::string> values)
    : std::runtime_error(FillPlaceholders(format, values)), format_(format), values_(std::move(values))
{}

ErrorDescription DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Exception& e) {
        return {e.ClassName(), e.what()};
    } catch (const EAbort& e) {
        return {"EAbort", e.what()};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", kOutOfMemoryMessage};
    } catch (const std::length_error&) {
        return {"EOutOfMemory", kOutOfMemoryMessage};
    } catch (const std::exception& e) {
        return {"Exception", e.what()};
    } catch (...) {
        return {"Exception", "Unknown error"};
    }
}

} // namespace pv
