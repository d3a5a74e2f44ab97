#pragma once

#include <QString>
#include <QStringList>

namespace kinora {

// One thing opening a project changed or left out, as the user is told. A note that names
// media keeps their names apart from its sentence, so that where there is little room it can
// be shown with its first names and how many more.
struct OpenNote
{
    // The note; when it names media, "%1" stands where the list of their names goes.
    QString sentence;
    QStringList names;

    // The note with every name.
    QString text() const { return names.isEmpty() ? sentence : sentence.arg(names.join(QStringLiteral(", "))); }
};

} // namespace kinora
