// Must not compile: the typed access has no such key.
#include "core/localization/translations.h"

QString misspelt(const wendrake::Translations &t)
{
    return t.common.appTitel();
}
