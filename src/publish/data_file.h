#pragma once
// The pieces every data file of a published site is made of: JavaScript
// literals written as UTF-8 bytes (numbers and strings, never code), and the
// first failure of the threads that write them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <mutex>

// The shortest decimal text that reads back as the same double.
void appendNumber(QByteArray &bytes, double value);
void appendNumber(QByteArray &bytes, long long value);

// A string literal between apostrophes, escaped as the marker script
// escapes its texts; `utf8` must be valid UTF-8.
void appendStringLiteral(QByteArray &bytes, QByteArrayView utf8);
void appendStringLiteral(QByteArray &bytes, const QString &text);

// The first failure of work done on several threads; later ones are
// dropped, and the work stops early once one is known.
class FirstProblem {
public:
    void set(const QString &problem);
    bool known() const { return failed.load(std::memory_order_relaxed); }
    QString text() const;

private:
    std::atomic<bool> failed{false};
    mutable std::mutex lock;
    QString first;
};
