#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace wendrake::test {

// Local time fixed by a POSIX zone rule for as long as it lives, so tests need
// no zone database and do not depend on the machine's zone.
class LocalZone {
public:
    explicit LocalZone(const char *rule) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", rule);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace wendrake::test
