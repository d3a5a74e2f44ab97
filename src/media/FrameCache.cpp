/*
 * Keeps extracted video frames as plain files in one folder, with nothing held in memory but the
 * folder path. A set exists through its file names alone: the key, an underscore, then a frame
 * number or the times suffix. Finding a set usable refreshes its first frame's modification time,
 * and pruning reads those times to decide which sets are old, so the two must agree on what counts
 * as use. The folder has to exist before frames are written into it.
 */
#include "media/FrameCache.h"

#include "media/FrameSelection.h"
#include "model/TextForms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <fcntl.h>

namespace kinora::media {

QByteArray FrameTimesFile::encode() const
{
    QByteArray out = "{\"v\":" + QByteArray::number(v) + ",\"times\":[";
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (i)
            out += ',';
        out += text::doubleText(times[i]).toLatin1();
    }
    out += "]}";
    return out;
}

// A malformed document, or one entry among the times that is not a number, gives nothing; the
// order of the times is not checked.
std::optional<FrameTimesFile> FrameTimesFile::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue v = root.value(QStringLiteral("v"));
    const QJsonValue times = root.value(QStringLiteral("times"));
    if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()) || !times.isArray())
        return std::nullopt;
    FrameTimesFile file;
    file.v = v.toInteger(qint64(v.toDouble()));
    const QJsonArray list = times.toArray();
    file.times.reserve(list.size());
    for (const QJsonValue &t : list) {
        if (!t.isDouble())
            return std::nullopt;
        file.times.append(t.toDouble());
    }
    return file;
}

FrameCache::FrameCache(QString folder) : m_folder(std::move(folder)) {}

// Key "k" with index 0 gives "k_000001.jpg"; index 999999 gives "k_1000000.jpg". prune splits
// names at the last underscore, so the part after it must hold none.
QString FrameCache::frameFileName(const QString &key, qint64 index)
{
    return key + QLatin1Char('_') + QStringLiteral("%1").arg(index + 1, 6, 10, QLatin1Char('0'))
           + QStringLiteral(".jpg");
}

QString FrameCache::timesFileName(const QString &key)
{
    return key + QStringLiteral("_times.json");
}

QString FrameCache::path(const QString &fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
}

kinora::Status<QString> FrameCache::ensureExists() const
{
    if (!QDir().mkpath(m_folder))
        return Err(QStringLiteral("cannot create the frame cache folder ") + m_folder);
    // mkpath also succeeds on a folder that already exists, so the mode is set on every call,
    // tightening one created with wider access.
    if (::chmod(QFile::encodeName(m_folder).constData(), 0700) != 0)
        return Err(QStringLiteral("cannot make the frame cache folder private: ") + m_folder);
    return Done{};
}

bool FrameCache::isPlainKey(const QString &key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('.')) && !key.contains(QLatin1Char('/'))
           && !key.contains(QLatin1Char('\\')) && !key.contains(QChar(0));
}

void FrameCache::removeSet(const QString &key, qint64 count) const
{
    if (!isPlainKey(key))
        return;
    // The times file goes first: for a current key, framesExist then fails even if the removal
    // stops before the frames are gone.
    QFile::remove(path(timesFileName(key)));
    for (qint64 i = 0; i < count; ++i)
        QFile::remove(path(frameFileName(key, i)));
}

bool FrameCache::framesExist(const QString &key, qint64 count) const
{
    if (count < 1 || !isPlainKey(key))
        return false;
    const QString first = path(frameFileName(key, 0));
    // Only the two ends are probed, so the cost does not grow with `count`; the frames between are
    // not looked at. With a count of 1 both are the same file.
    if (!QFileInfo::exists(first) || !QFileInfo::exists(path(frameFileName(key, count - 1))))
        return false;
    if (isCurrentFramesKey(key) && !QFileInfo::exists(path(timesFileName(key))))
        return false;
    touchIfStale(first);
    return true;
}

void FrameCache::touchIfStale(const QString &filePath)
{
    const QByteArray native = QFile::encodeName(filePath);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        const double age = double(QDateTime::currentSecsSinceEpoch()) - double(info.st_mtim.tv_sec);
        // The absolute value also covers a time more than an hour ahead, as after a clock was set
        // back; it is brought to now. The hour of slack is small against the 7 days prune waits.
        if (std::fabs(age) < 3600)
            return;
    }
    ::utimensat(AT_FDCWD, native.constData(), nullptr, 0); // both times to now; failures ignored
}

std::optional<QSize> FrameCache::firstFramePixelSize(const QString &key) const
{
    if (!isPlainKey(key))
        return std::nullopt;
    QImageReader reader(path(frameFileName(key, 0)));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

namespace {

// A set not used for this long (seconds) may be deleted.
constexpr qint64 kFrameSetUnusedAge = 7 * 24 * 3600;

// Frames are written under ".<frame file name>.XXXXXX" and renamed into place; one left
// behind by a crash is an hour old long before any extraction could still be writing it.
void removeAbandonedTemporaries(const QDir &dir)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.jpg\\.[A-Za-z0-9]{6}$"));
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QFileInfoList hidden = dir.entryInfoList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : hidden) {
        if (temporary.match(entry.fileName()).hasMatch() && entry.lastModified() < hourAgo)
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

void FrameCache::prune(qint64 budget) const
{
    struct SetInfo
    {
        qint64 bytes = 0;
        QDateTime newest;
        QStringList files;
    };
    const QDir dir(m_folder);
    if (!dir.exists())
        return;
    removeAbandonedTemporaries(dir);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    QHash<QString, SetInfo> sets;
    QStringList order;
    qint64 total = 0;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // The last underscore splits, so a key may hold its own: "a_b_000001.jpg" and
        // "a_b_times.json" both fall under "a_b".
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
        if (cut < 0)
            continue;
        const QString setName = name.left(cut);
        const qint64 size = entry.size();
        const QDateTime modified = entry.lastModified();
        total += size;
        auto it = sets.find(setName);
        if (it == sets.end()) {
            it = sets.insert(setName, SetInfo{});
            order.append(setName);
        }
        it->bytes += size;
        // The newest file dates the set, so touching the first frame alone keeps all of it.
        if (modified.isValid() && (!it->newest.isValid() || modified > it->newest))
            it->newest = modified;
        it->files.append(entry.absoluteFilePath());
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An unknown date counts as the distant past.
    const auto age = [&](const SetInfo &set) {
        return set.newest.isValid() ? set.newest.secsTo(now) : std::numeric_limits<qint64>::max();
    };
    // Lowers the running total that the budget tests below read, so a set must pass through here
    // once at most.
    const auto deleteSetFiles = [&](const QString &setName) {
        const SetInfo &set = sets[setName];
        for (const QString &file : set.files)
            QFile::remove(file);
        total -= set.bytes;
    };
    // Sets of earlier key rules hold frames decoded the old way: no document is shown with them
    // again, so they are swept whatever the budget (after the same 7 days, for a build of the
    // earlier rules still in use beside this one).
    order.removeIf([&](const QString &setName) {
        // Sets deleted here leave `order`, so the budget pass cannot subtract their bytes twice.
        // Exactly 7 days, 604800 seconds, still counts as in use.
        if (!isEarlierFramesKey(setName) || age(sets[setName]) <= kFrameSetUnusedAge)
            return false;
        deleteSetFiles(setName);
        return true;
    });
    if (total <= budget)
        return;

    std::stable_sort(order.begin(), order.end(),
                     [&](const QString &a, const QString &b) { return age(sets[a]) > age(sets[b]); });
    for (const QString &setName : std::as_const(order)) {
        if (total <= budget)
            return;
        // The list is sorted by age, so every later set is at most this old and the loop can end,
        // even over budget. With a budget of 20 GiB and sets of 4 GiB unused for 10 days, 9 GiB
        // for 3 days and 12 GiB for 1 day, the first goes, 25 becomes 21, and the rest stay.
        if (age(sets[setName]) <= kFrameSetUnusedAge)
            return;
        deleteSetFiles(setName);
    }
}

} // namespace kinora::media
