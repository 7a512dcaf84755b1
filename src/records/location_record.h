#pragma once
// One place read from one line of a location file. The coordinates stay
// text: they are converted only where a distance is measured and written
// back exactly as read.

#include <QDate>
#include <QString>

struct LocationRecord {
    QString link;
    QString title;
    QString latitude;
    QString longitude;
    QDate date;
    QString image;

    bool operator==(const LocationRecord &) const = default;
};
