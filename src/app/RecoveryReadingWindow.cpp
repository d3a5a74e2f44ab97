/*
 * Puts a running recovery into words and a progress bar, and words the list of files it left out.
 * The window shares the reading with the code that does the work and polls it on a timer, so
 * nothing has to signal it. Cancelling goes the other way: the button and Escape raise one signal,
 * whose handler sets the reading's cancelled state, and the work stops when it next looks. The
 * text builders keep no state and need no window.
 */
#include "app/RecoveryReadingWindow.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace kinora::app {
namespace {

// The bar counts in int while sizes are qint64, so progress is scaled to this many steps instead
// of set in bytes.
constexpr int kSteps = 1000;

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

QString recoveryReadingText(const QString &projectName, const RecoveryReading::Progress &progress)
{
    // No file is named until the first one starts being read, so the counts are left out until
    // then.
    if (progress.file.isEmpty())
        return RecoveryReadingWindow::tr("Recovering “%1”…").arg(projectName);
    // The four-string arg() fills all places in one pass, so a "%2" inside a project or file name
    // stays as it is.
    return RecoveryReadingWindow::tr("Recovering “%1”: reading “%2” to make sure it is the project's file.\n%3 of %4")
        .arg(projectName, progress.file, sizeText(progress.done), sizeText(progress.total));
}

QString filesNotRecoveredText(const QList<RecoveryStore::NotTaken> &notTaken)
{
    // Collects one reason's files in the order of the list, which keeps the project's own order
    // within each paragraph.
    const auto named = [&notTaken](NotTakenReason reason) {
        QStringList names;
        for (const RecoveryStore::NotTaken &file : notTaken) {
            if (file.reason == reason)
                names.append(file.shown);
        }
        return names;
    };
    QStringList paragraphs;
    // A reason that holds for no file adds no paragraph; the order of the calls below is the order
    // of the paragraphs.
    const auto say = [&](NotTakenReason reason, const QString &why) {
        if (const QStringList names = named(reason); !names.isEmpty())
            paragraphs.append(why.arg(names.join(QLatin1Char('\n'))));
    };
    // Its %1 stays open here: it is appended to a reason, and say() then fills it with the names.
    // A reason joined to it must have no %1 of its own, or the names would appear twice.
    const QString kept = RecoveryReadingWindow::tr("They are still where they were, in the package at the project's "
                                                   "place, and saving there leaves them; the recovered project no "
                                                   "longer uses them:\n%1");
    // Goes without the shared ending, since these files are no longer at the project's place.
    say(NotTakenReason::gone, RecoveryReadingWindow::tr("The project was moved, or these files were deleted, after it "
                                                        "was last edited. The recovered project no longer uses "
                                                        "them:\n%1"));
    say(NotTakenReason::otherBytes, RecoveryReadingWindow::tr("These files hold other contents than the project had "
                                                              "when it was last edited, so they were not taken. ")
                                        + kept);
    say(NotTakenReason::notProven, RecoveryReadingWindow::tr("The recovery copy does not record which folder the "
                                                             "project was opened from, so these files were not taken "
                                                             "from the folder at its place. ")
                                       + kept);
    say(NotTakenReason::otherFolder, RecoveryReadingWindow::tr("The folder at the project's place is not the one it "
                                                               "was opened from, and these files there could not be "
                                                               "told for the project's own, so they were not taken. ")
                                         + kept);
    say(NotTakenReason::unreadable, RecoveryReadingWindow::tr("These files could not be read, so they were not taken. ")
                                        + kept);
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Holds a share of the reading, so polling stays valid for as long as the window exists.
RecoveryReadingWindow::RecoveryReadingWindow(QString projectName, std::shared_ptr<RecoveryReading> reading,
                                             QWidget *parent)
    : QProgressDialog(parent), m_projectName(std::move(projectName)), m_reading(std::move(reading))
{
    setObjectName(QStringLiteral("recoveryReading"));
    setWindowTitle(tr("Recovering Unsaved Changes"));
    setAccessibleName(windowTitle());
    setWindowModality(Qt::ApplicationModal);
    // Shown by its owner when it wants, never by the dialog's own clock; and never closed by
    // reaching its end, only by the reading's.
    setMinimumDuration(std::numeric_limits<int>::max());
    setAutoClose(false);
    setAutoReset(false);
    // Wide enough for its title and a long file name on few lines.
    setMinimumWidth(480);
    setRange(0, kSteps);
    setValue(0);
    // The names are the user's and the package's: shown as they read.
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setLabel(label);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAccessibleName(tr("Cancel the recovery"));
    cancel->setDefault(true);
    // Each cancel button brings an Escape shortcut of its own: the default one's goes with it
    // first, or Escape would match two and do nothing.
    setCancelButton(nullptr);
    setCancelButton(cancel);
    // The bar is the dialog's own child, not made here, so it has to be looked up to be named.
    if (auto *bar = findChild<QProgressBar *>())
        bar->setAccessibleName(tr("Recovery progress"));
    connect(this, &QProgressDialog::canceled, this, [this] {
        m_reading->cancel();
        setLabelText(tr("Cancelling…"));
    });
    connect(&m_poll, &QTimer::timeout, this, &RecoveryReadingWindow::refresh);
    m_poll.start(100);
    // Fills in the text at once instead of leaving it blank until the first tick; the label must
    // be installed by then.
    refresh();
}

void RecoveryReadingWindow::reject()
{
    // Escape, as Cancel: the reading stops, and the window goes once it has.
    emit canceled();
}

void RecoveryReadingWindow::refresh()
{
    // Once cancelled, a later tick must not write the reading's text over "Cancelling…".
    if (m_reading->cancelled())
        return;
    // A copy taken under the reading's lock, so the text and the bar below show the same moment.
    const RecoveryReading::Progress progress = m_reading->progress();
    setLabelText(recoveryReadingText(m_projectName, progress));
    // Multiplies before dividing, because done / total in integers would be 0 until the end: 300
    // of 1200 bytes gives 250 steps. A total of 0, when nothing needs proving or the sum is not
    // yet known, shows an empty bar and avoids dividing by zero.
    setValue(progress.total > 0 ? int(std::min<qint64>(kSteps, progress.done * kSteps / progress.total)) : 0);
}

} // namespace kinora::app
