/*
 * Turns the pending values of the host state into window-modal dialogs, and the user's answers
 * into deletions, renames and clean-ups. A change signal runs the matching show method, which
 * dismisses the dialog still open and, if a value is pending, builds a new one and returns at
 * once. The decision comes later, in the handler of the dialog's finished signal: it reads the
 * state again, acts only on a confirmed answer and then clears the value. The dialog pointer is
 * emptied before that, so a show method that runs again from there has nothing to dismiss.
 */
#include "organizer/OrganizerDialogs.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/AssetDeletion.h"
#include "library/AssetQueries.h"
#include "library/AssetRename.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"
#include "organizer/OrganizerTexts.h"
#include "platform/ui/PlainText.h"
#include "widgets/NamedColors.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kinora::organizer {

using library::OrganizerItem;

namespace {
// Closes a dialog that nothing waits for any more, without running its decision.
template<typename Dialog>
void dismissOrganizerDialog(QPointer<Dialog> &dialog, QObject *listener)
{
    if (!dialog)
        return;
    // Disconnecting comes first, because close() emits finished and the handler would otherwise
    // act on the state and clear a value that may just have been set. The pointer is emptied by
    // hand, since a dialog with WA_DeleteOnClose is still alive when close() returns.
    dialog->disconnect(listener);
    dialog->close();
    dialog.clear();
}
} // namespace

OrganizerDialogs::OrganizerDialogs(QWidget &host, OrganizerServices &environment)
    : QObject(&host), m_host(host), m_env(environment)
{
    OrganizerHostState &state = m_env.state;
    connect(&state, &OrganizerHostState::pendingDeleteChanged, this, &OrganizerDialogs::showDelete);
    connect(&state, &OrganizerHostState::pendingRenameChanged, this, &OrganizerDialogs::showRename);
    connect(&state, &OrganizerHostState::cleanupCandidatesChanged, this, &OrganizerDialogs::showCleanUp);
}

// The dialogs are children of the host's window, not of this object, so they could stay open after
// it. One that the window has already deleted shows up as a null pointer and is skipped.
OrganizerDialogs::~OrganizerDialogs()
{
    // Closed with their host, deciding nothing.
    dismissOrganizerDialog(m_delete, this);
    dismissOrganizerDialog(m_rename, this);
    dismissOrganizerDialog(m_cleanUp, this);
}

QMessageBox *OrganizerDialogs::confirmation(const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, m_host.window());
    ui::showPlainly(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(message);
    box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Escape and the window's close button count as a click on Cancel, so the role check in the
    // finished handlers fails for them.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    return box;
}

void OrganizerDialogs::showDelete()
{
    // With no value the method ends after the dismissal, which is how clearing the state from
    // elsewhere closes an open box.
    const std::optional<OrganizerItem> pending = m_env.state.pendingDelete();
    dismissOrganizerDialog(m_delete, this);
    if (!pending)
        return;
    const library::AssetUsage usage = library::assetUsage(m_env.controller.project(), pending->filename);
    QStringList labels;
    for (const ScenePtr &scene : usage.scenes)
        labels << scene->label();
    QMessageBox *box = confirmation(deleteAssetTitle(pending->originalName),
                                    deleteAssetMessage(labels, usage.isMusicTrack));
    box->setObjectName(QStringLiteral("organizerDeleteConfirmation"));
    m_delete = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        box->disconnect(this);
        m_delete.clear();
        // Read again rather than captured, so the deletion applies to what is pending at the time
        // of the answer; if the value is gone by then, nothing is deleted.
        const std::optional<OrganizerItem> item = m_env.state.pendingDelete();
        if (item && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole)
            library::deleteAsset(m_env.controller, *item);
        m_env.state.setPendingDelete(std::nullopt);
    });
    box->open();
}

void OrganizerDialogs::showRename()
{
    const std::optional<RenameTarget> &pending = m_env.state.pendingRename();
    dismissOrganizerDialog(m_rename, this);
    if (!pending)
        return;
    // Both alternatives of the target, a project asset and a favourite, have an originalName, so
    // one generic visitor serves both.
    const QString current = std::visit([](const auto &item) { return item.originalName; }, *pending);
    auto *dialog = new QDialog(m_host.window());
    dialog->setObjectName(QStringLiteral("organizerRenameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The name is in the alert itself: the title bar, where the window manager adds the
    // application's name and cuts what does not fit, keeps to the verb.
    dialog->setWindowTitle(tr("Rename"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(renameTitle(current), dialog);
    title->setObjectName(QStringLiteral("renameTitle"));
    // A label guesses the format by default and could render a name containing HTML tags as
    // markup.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // Wide enough for the whole title on one line, up to a point; a longer one wraps.
    title->setWordWrap(true);
    constexpr int kTitleBarButtons = 120;
    // A title 300 px wide gives 420; one of 150 gives 270 and is raised to 320, one of 600 gives
    // 720 and is held at 640, where it wraps.
    dialog->setMinimumWidth(
        std::clamp(QFontMetrics(bold).horizontalAdvance(title->text()) + kTitleBarButtons, 320, 640));
    column->addWidget(title);
    // The typed text lives in the host state: the field starts from it and each edit by the user
    // is written back, so the handlers below read the state and not the field.
    auto *field = new QLineEdit(m_env.state.renameText(), dialog);
    field->setPlaceholderText(tr("Name"));
    field->selectAll();
    column->addWidget(field);
    auto *refusal = new QLabel(dialog);
    refusal->setObjectName(QStringLiteral("renameRefusal"));
    refusal->setWordWrap(true);
    QPalette red = refusal->palette();
    red.setColor(QPalette::WindowText, widgets::refusalRed());
    refusal->setPalette(red);
    refusal->hide();
    column->addWidget(refusal);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *rename = buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    rename->setDefault(true);
    rename->setAutoDefault(true);
    column->addWidget(buttons);
    // A name the rename would refuse keeps the alert open and says why, under the field.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field, refusal] {
        const std::optional<RenameTarget> target = m_env.state.pendingRename();
        const QString typed = m_env.state.renameText();
        // With no target left there is nothing to refuse: the dialog is accepted, and the finished
        // handler, finding no target either, renames nothing.
        const std::optional<QString> reason = !target ? std::nullopt
            : std::holds_alternative<OrganizerItem>(*target) ? assetRenameRefusal(typed)
                                                              : favoriteRenameRefusal(typed);
        if (!reason) {
            dialog->accept();
            return;
        }
        refusal->setText(*reason);
        refusal->show();
        field->setFocus();
        field->selectAll();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(field, &QLineEdit::textEdited, &m_env.state, &OrganizerHostState::setRenameText);
    connect(field, &QLineEdit::textEdited, refusal, &QWidget::hide);
    m_rename = dialog;
    m_renameField = field;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialog->disconnect(this);
        m_rename.clear();
        const std::optional<RenameTarget> target = m_env.state.pendingRename();
        if (target && result == QDialog::Accepted) {
            const QString typed = m_env.state.renameText();
            if (const auto *asset = std::get_if<OrganizerItem>(&*target)) {
                // The name the document holds now, found by the asset's filename; empty when there
                // is no document or the asset is gone.
                const auto nameNow = [this, asset] {
                    const ProjectDocument *document = m_env.controller.document();
                    const auto item = document ? library::organizerItem(*document, asset->filename) : std::nullopt;
                    return item ? item->originalName : QString();
                };
                const QString before = nameNow();
                // The old name has to be read before the rename. The favourite follows only if the
                // stored name really changed: renaming Beach to Beach leaves it alone even when
                // the rename reports success.
                if (library::renameAsset(m_env.controller, asset->filename, typed) && nameNow() != before)
                    library::nameFavoriteAfterAsset(m_env.controller, asset->filename, m_env.favorites, &m_env.favorites);
            } else
                m_env.favorites.rename(std::get<FavoriteItem>(*target).id, typed);
        }
        m_env.state.clearPendingRename();
    });
    dialog->open();
    field->setFocus();
}

void OrganizerDialogs::showCleanUp()
{
    const std::optional<QList<OrganizerItem>> &candidates = m_env.state.cleanupCandidates();
    dismissOrganizerDialog(m_cleanUp, this);
    if (!candidates)
        return;
    qint64 bytes = 0;
    for (const OrganizerItem &item : *candidates)
        bytes += item.byteCount;
    // The list says what goes, whichever bucket the menu was opened from.
    QMessageBox *box = confirmation(cleanUpTitle(candidates->size()),
                                    cleanUpListing(*candidates) + QStringLiteral("\n\n") + cleanUpMessage(bytes));
    box->setObjectName(QStringLiteral("organizerCleanUpConfirmation"));
    m_cleanUp = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        box->disconnect(this);
        m_cleanUp.clear();
        const std::optional<QList<OrganizerItem>> listed = m_env.state.cleanupCandidates();
        // Exactly the files the dialog counted, those still unused now: a file that arrived
        // while it was open was never shown and stays.
        if (listed && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole)
            library::cleanUpUnusedFiles(m_env.controller, *listed);
        m_env.state.setCleanupCandidates(std::nullopt);
    });
    box->open();
}

} // namespace kinora::organizer
