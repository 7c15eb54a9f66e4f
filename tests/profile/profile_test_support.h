/*
 * Gives googletest printers for the profile model types. They sit in namespace wendrake so
 * argument-dependent lookup finds them, and failing assertions then show each value through its
 * toString text instead of raw bytes.
 */
#pragma once

#include "features/profile/model/download_problem.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"

#include <ostream>

namespace wendrake {
inline void PrintTo(const DownloadProblem &p, std::ostream *out)
{
    *out << p.toString().toStdString();
}
inline void PrintTo(const ProfileFailure &f, std::ostream *out)
{
    *out << f.toString().toStdString();
}
inline void PrintTo(const UserOverride &o, std::ostream *out)
{
    *out << o.toString().toStdString();
}
inline void PrintTo(const ProfileEntity &p, std::ostream *out)
{
    *out << p.toString().toStdString();
}
} // namespace wendrake
