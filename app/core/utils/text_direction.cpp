/*
 * Guesses a text's layout direction by a vote: words are split at whitespace, each word counts by
 * its first strongly directional character, and words without one are ignored.
 */
#include "core/utils/text_direction.h"

#include <QChar>

namespace wendrake {

namespace {

enum class Strong { none, ltr, rtl };

Strong strongOf(char32_t c)
{
    // Only L counts as left-to-right, and R and AL as right-to-left; digits, punctuation and
    // neutral characters give none.
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return Strong::ltr;
    case QChar::DirR:
    case QChar::DirAL:
        return Strong::rtl;
    default:
        return Strong::none;
    }
}

} // namespace

Qt::LayoutDirection textDirection(const QString &text)
{
    qsizetype words = 0;
    qsizetype rtlWords = 0;
    // The first strong letter of the current word, none until one is seen.
    Strong first = Strong::none;
    auto endWord = [&] {
        if (first != Strong::none) {
            ++words;
            if (first == Strong::rtl)
                ++rtlWords;
        }
        first = Strong::none;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A valid surrogate pair is read as one code point. A lone surrogate is looked up as
        // itself.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isSpace(c)) {
            endWord();
            continue;
        }
        if (first == Strong::none)
            first = strongOf(c);
    }
    endWord();
    // rtl / words > 0.4 without floating point.
    return words > 0 && rtlWords * 5 > words * 2 ? Qt::RightToLeft : Qt::LeftToRight;
}

std::optional<Qt::LayoutDirection> fieldTextDirection(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return textDirection(text);
}

} // namespace wendrake
