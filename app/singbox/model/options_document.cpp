/*
 * Reads the exported options document from UTF-8 text under a depth limit, and looks up or removes
 * its members by dotted key. Parsing reports every failure as std::invalid_argument and checks in
 * a fixed order: depth first, then unparsable text, then whether the root is an object. Lookup
 * walks one object level for each dot-separated segment. Removal finds the parent the same way and
 * erases the last segment from it.
 */
#include "singbox/model/options_document.h"

#include <stdexcept>

namespace wendrake {

OptionJson parseOptionsDocument(std::string_view utf8, int maxDepth)
{
    // This flag is sticky. Once any parse event goes past maxDepth, the callback keeps returning
    // false, so the parser discards every later value.
    bool tooDeep = false;
    // The final false turns exceptions off, so malformed text yields a discarded value instead of
    // a throw.
    OptionJson document = OptionJson::parse(
        utf8.begin(), utf8.end(),
        [&tooDeep, maxDepth](int depth, OptionJson::parse_event_t, OptionJson &) {
            tooDeep = tooDeep || depth > maxDepth;
            return !tooDeep;
        },
        false);
    // This is tested before is_discarded because a document cut short by the callback may come
    // back discarded or pruned, and the depth reason must be the one reported.
    if (tooDeep)
        throw std::invalid_argument("the options document is nested too deep");
    if (document.is_discarded())
        throw std::invalid_argument("the options document is no JSON");
    if (!document.is_object())
        throw std::invalid_argument("the options document is not a JSON object");
    return document;
}

const OptionJson *findOptionsMember(const OptionJson &document, QStringView dottedKey)
{
    const OptionJson *at = &document;
    for (const QStringView part : dottedKey.tokenize(u'.')) {
        if (!at->is_object())
            return nullptr;
        // Each segment becomes a std::string key. A non-object met on the way, such as an array or
        // a number, ends the walk with null.
        const auto found = at->find(part.toString().toStdString());
        if (found == at->end())
            return nullptr;
        at = &*found;
    }
    return at;
}

void removeOptionsMember(OptionJson &document, QStringView dottedKey)
{
    // For "tls-tricks.enable-fragment" the last dot is at index 10, so the parent is the
    // "tls-tricks" member and "enable-fragment" is erased from it. A key with no dot erases the
    // top-level member of that name.
    const qsizetype dot = dottedKey.lastIndexOf(u'.');
    const OptionJson *parent = dot < 0 ? &document : findOptionsMember(document, dottedKey.left(dot));
    // The parent points into the caller's non-const document, which is what lets the const pointer
    // from the lookup be cast back for erase. A missing or non-object parent leaves the document
    // unchanged.
    if (parent && parent->is_object())
        const_cast<OptionJson *>(parent)->erase(dottedKey.mid(dot + 1).toString().toStdString());
}

} // namespace wendrake
