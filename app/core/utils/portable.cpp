/*
 * Wraps runtime calls that differ by platform: local time through the reentrant localtime variant,
 * and readable type names. Where cxxabi.h exists, names are demangled through the Itanium ABI;
 * otherwise the kind words are stripped from the name.
 */
#include "core/utils/portable.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define WENDRAKE_ITANIUM_ABI 1
#endif

namespace wendrake {

std::tm localTimeOf(std::time_t t)
{
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

QString demangledName(const char *name)
{
#ifdef WENDRAKE_ITANIUM_ABI
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free; any nonzero status falls back to
    // the raw name.
    std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
#else
    // The other ABI names types readably already, with the kind in front.
    QString text = QString::fromUtf8(name);
    // Example: "class foo::Bar" becomes "foo::Bar"; every occurrence is removed, template
    // arguments included.
    for (const auto *kind : {"class ", "struct ", "enum ", "union "})
        text.remove(QString::fromLatin1(kind));
    return text;
#endif
}

std::optional<QString> currentExceptionTypeName()
{
#ifdef WENDRAKE_ITANIUM_ABI
    if (const std::type_info *type = abi::__cxa_current_exception_type())
        return demangledName(type->name());
#endif
    // Without the Itanium ABI this is always none.
    return std::nullopt;
}

} // namespace wendrake
