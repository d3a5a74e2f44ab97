/*
 * Connects the music track's volume and fades to editable fields, through a model that holds
 * working copies of the three values. A field's edit goes to the model, which previews it while
 * the field is being edited and commits it when editing ends. Track changes in the project come
 * back through reseed(), which refreshes the copies unless an edit is under way, and then
 * changed() makes the widget show the model again. Replacing and removing the file go straight to
 * the library commands.
 */
#include "inspector/MusicSection.h"

#include "controller/ProjectController.h"
#include "library/MusicCommands.h"
#include "platform/AppPaths.h"
#include "platform/ui/Symbols.h"
#include "widgets/TimeLabels.h"
#include "widgets/inputs/ScrubField.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kinora::inspector {

namespace {
// A track within this of its file's length plays the whole file.
constexpr double kMusicWholeFileSlack = 0.05;
constexpr double kMusicLongestFade = 15;
} // namespace

// The slack hides rounding: of a 185-second file, a track of 184.96 seconds passes the limit of
// 184.95 and shows the file's length alone.
QString musicLengthText(const MusicTrack &track)
{
    const QString file = widgets::formatMinutesSecondsLabel(track.sourceDuration);
    if (track.duration >= track.sourceDuration - kMusicWholeFileSlack)
        return file;
    // The played length is written as the music lane writes it, so that both say the same.
    return widgets::formatSecondsLabel(track.duration) + QStringLiteral(" of ") + file;
}

// ---- The presenter ------------------------------------------------------------------------

MusicSectionModel::MusicSectionModel(ProjectController &controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    // Without a track the members keep their defaults: full volume and no fades.
    if (const std::optional<MusicTrack> current = track()) {
        m_volume = current->volume;
        m_fadeIn = current->fadeIn;
        m_fadeOut = current->fadeOut;
    }
    connect(&controller.project(), &Project::musicTrackChanged, this, &MusicSectionModel::reseed);
    // An import error changes none of the three values, so it skips reseed() and just has the view
    // updated.
    connect(&controller, &ProjectController::musicImportErrorChanged, this, &MusicSectionModel::changed);
}

std::optional<MusicTrack> MusicSectionModel::track() const
{
    return m_controller.project().musicTrack();
}

// A track of 8 seconds gives 0 to 8, one of 60 seconds gives 0 to 15. Without a track the full 15
// seconds are offered.
widgets::ScrubRange MusicSectionModel::fadeOutRange() const
{
    const std::optional<MusicTrack> current = track();
    return {0, current ? std::clamp(current->duration, 0.0, kMusicLongestFade) : kMusicLongestFade};
}

widgets::ScrubRange MusicSectionModel::fadeInRange() const
{
    const std::optional<MusicTrack> current = track();
    if (!current)
        return {0, kMusicLongestFade};
    // Uses the working fade-out, not the stored one, so a range read during an edit already
    // reflects it. A 20-second track with a fade-out of 12 leaves 8; a 60-second one leaves 48,
    // cut to 15 below. The inner max keeps the upper bound from falling below 0, which std::clamp
    // doesn't allow.
    const double left = current->duration - std::clamp(m_fadeOut, 0.0, std::max(current->duration, 0.0));
    return {0, std::clamp(left, 0.0, kMusicLongestFade)};
}

const std::optional<QString> &MusicSectionModel::importError() const
{
    return m_controller.musicImportError();
}

// An edit of any one field holds back all three values. changed() is emitted even then, and also
// when the track is gone, so ranges and the error stay current.
void MusicSectionModel::reseed()
{
    // A field being dragged keeps what the user is dragging.
    const std::optional<MusicTrack> current = track();
    if (current && !isEditing()) {
        m_volume = current->volume;
        m_fadeIn = current->fadeIn;
        m_fadeOut = current->fadeOut;
    }
    emit changed();
}

void MusicSectionModel::setVolumeEditing(bool editing)
{
    // The flag is cleared before the commit, so a track change announced during the commit is
    // taken over by reseed() instead of being held back. Starting an edit does no more than set
    // the flag.
    m_volumeEditing = editing;
    if (!editing)
        library::setMusicVolume(m_controller, m_volume);
}

void MusicSectionModel::editVolumePercent(double percent)
{
    const double volume = percent / 100;
    // An unchanged value is dropped, so showing the model's own value again starts no preview.
    if (volume == m_volume)
        return;
    // The raw value is kept and only the preview is limited: 120 percent would be stored as 1.2
    // and previewed as 1. Outside an edit the value is just stored, to be committed when
    // setVolumeEditing(false) next runs.
    m_volume = volume;
    if (m_volumeEditing) {
        library::MusicAdjustment adjustment;
        adjustment.volume = std::clamp(volume, 0.0, 1.0);
        library::previewMusicAdjustment(m_controller, adjustment);
    }
}

// Sends both fades whichever one is being edited, with negative values raised to 0. The
// adjustment's volume isn't set here.
void MusicSectionModel::previewFades()
{
    library::MusicAdjustment adjustment;
    adjustment.fadeIn = std::max(m_fadeIn, 0.0);
    adjustment.fadeOut = std::max(m_fadeOut, 0.0);
    library::previewMusicAdjustment(m_controller, adjustment);
}

void MusicSectionModel::setFadeInEditing(bool editing)
{
    m_fadeInEditing = editing;
    // Both fades are committed in one call, so ending an edit of either field also passes on the
    // working value of the other.
    if (!editing)
        library::setMusicFade(m_controller, m_fadeIn, m_fadeOut);
}

void MusicSectionModel::editFadeIn(double seconds)
{
    if (seconds == m_fadeIn)
        return;
    // As with the volume, a change is heard only during an edit; otherwise it waits in the member
    // for the next commit.
    m_fadeIn = seconds;
    if (m_fadeInEditing)
        previewFades();
}

void MusicSectionModel::setFadeOutEditing(bool editing)
{
    // Cleared ahead of the commit for the same reason as in setVolumeEditing().
    m_fadeOutEditing = editing;
    if (!editing)
        library::setMusicFade(m_controller, m_fadeIn, m_fadeOut);
}

void MusicSectionModel::editFadeOut(double seconds)
{
    if (seconds == m_fadeOut)
        return;
    m_fadeOut = seconds;
    if (m_fadeOutEditing)
        previewFades();
}

void MusicSectionModel::replace(const std::optional<QString> &path)
{
    library::importMusicFile(m_controller, path);
}

void MusicSectionModel::remove()
{
    library::removeMusic(m_controller);
}

// ---- The section --------------------------------------------------------------------------

MusicSection::MusicSection(ProjectController &controller, QWidget *parent)
    : QWidget(parent), m_model(new MusicSectionModel(controller, this))
{
    setObjectName(QStringLiteral("musicSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *box = new QGroupBox(this);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setSpacing(8);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    auto *symbol = new QLabel(box);
    // The device pixel ratio makes the pixmap large enough to stay sharp on high-density screens
    // at a size of 24.
    symbol->setPixmap(ui::symbolIcon(u"music.note", palette().color(QPalette::PlaceholderText))
                          .pixmap(QSize(24, 24), devicePixelRatioF()));
    symbol->setFixedSize(24, 24);
    fileRow->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new QLabel(box);
    m_name->setObjectName(QStringLiteral("musicName"));
    // QLabel would otherwise guess the format, and a file name containing tags could be drawn as
    // rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_length = new QLabel(box);
    m_length->setObjectName(QStringLiteral("musicLength"));
    m_length->setTextFormat(Qt::PlainText);
    QFont small = m_length->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_length->setFont(small);
    m_length->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_name);
    texts->addWidget(m_length);
    // The stretch gives the texts all the width the symbol leaves.
    fileRow->addLayout(texts, 1);
    boxColumn->addLayout(fileRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *replace = new QPushButton(QStringLiteral("Replace\u2026"), box);
    auto *remove = new QPushButton(QStringLiteral("Remove"), box);
    for (QPushButton *button : {replace, remove}) {
        button->setAccessibleName(button->text());
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    boxColumn->addLayout(buttons);
    m_replace = replace;
    m_remove = remove;
    column->addWidget(box);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("musicImportError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xE5, 0x3E, 0x3E));
    m_error->setPalette(red);
    column->addWidget(m_error);

    auto *form = new QFormLayout;
    column->addLayout(form);
    m_volume = new widgets::ScrubField(widgets::ScrubFieldLabel::symbol(QStringLiteral("speaker.wave.2")), this);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    m_volume->setRange(widgets::ScrubRange{0, 100});
    m_volume->setStep(1);
    m_volume->setSuffix(QStringLiteral("%"));
    m_volume->setFixedWidth(90);
    form->addRow(QStringLiteral("Volume"), m_volume);
    auto *fades = new QWidget(this);
    auto *fadeRow = new QHBoxLayout(fades);
    fadeRow->setContentsMargins(0, 0, 0, 0);
    fadeRow->setSpacing(6);
    // With 6 points of spacing and no margins, this leaves 170 for the two fields.
    fades->setFixedWidth(176);
    m_fadeIn = new widgets::ScrubField(widgets::ScrubFieldLabel::text(QStringLiteral("In")), fades);
    m_fadeIn->setAccessibleName(QStringLiteral("Fade In"));
    m_fadeOut = new widgets::ScrubField(widgets::ScrubFieldLabel::text(QStringLiteral("Out")), fades);
    m_fadeOut->setAccessibleName(QStringLiteral("Fade Out"));
    for (widgets::ScrubField *fade : {m_fadeIn, m_fadeOut}) {
        fade->setStep(0.1);
        fade->setSuffix(QStringLiteral("s"));
        fadeRow->addWidget(fade);
    }
    form->addRow(QStringLiteral("Fade"), fades);

    MusicSectionModel *model = m_model;
    // Each field reports in two ways: valueEdited carries the new number, editingChanged marks the
    // start and end of the edit. The model needs both, since the second decides whether the first
    // is previewed and when it is committed.
    connect(m_volume, &widgets::ScrubField::valueEdited, model, &MusicSectionModel::editVolumePercent);
    connect(m_volume, &widgets::ScrubField::editingChanged, model, &MusicSectionModel::setVolumeEditing);
    connect(m_fadeIn, &widgets::ScrubField::valueEdited, model, &MusicSectionModel::editFadeIn);
    connect(m_fadeIn, &widgets::ScrubField::editingChanged, model, &MusicSectionModel::setFadeInEditing);
    connect(m_fadeOut, &widgets::ScrubField::valueEdited, model, &MusicSectionModel::editFadeOut);
    connect(m_fadeOut, &widgets::ScrubField::editingChanged, model, &MusicSectionModel::setFadeOutEditing);
    connect(replace, &QPushButton::clicked, this, [this] {
        auto *dialog = new QFileDialog(this, QStringLiteral("Replace Music"),
                                       paths::fileDialogFolder(QStandardPaths::MusicLocation),
                                       library::musicFileFilter());
        dialog->setFileMode(QFileDialog::ExistingFile);
        // open() returns at once, so the dialog has to delete itself when it closes. Cancelling
        // emits no fileSelected, and replace() is then not called.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, m_model,
                [this](const QString &path) { m_model->replace(path); });
        dialog->open();
    });
    connect(remove, &QPushButton::clicked, model, &MusicSectionModel::remove);
    connect(model, &MusicSectionModel::changed, this, &MusicSection::showModel);
    // The model was seeded before this connection existed, so the first display has to be asked
    // for.
    showModel();
}

void MusicSection::showModel()
{
    // Without a track the name and length keep their last text; everything below is still updated.
    if (const std::optional<MusicTrack> track = m_model->track()) {
        // Eliding in the middle keeps the start of the name and its file extension readable.
        m_name->setText(fontMetrics().elidedText(track->originalName, Qt::ElideMiddle, 200));
        m_length->setText(musicLengthText(*track));
    }
    const std::optional<QString> &error = m_model->importError();
    // Hidden while there is no error, so the label takes no room in the column.
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_volume->setValue(m_model->volume() * 100);
    // Ranges go in before the values, so each value meets the limits that belong to it. After the
    // track is shortened, for example, the old limits no longer fit the new fades.
    m_fadeIn->setRange(m_model->fadeInRange());
    m_fadeOut->setRange(m_model->fadeOutRange());
    m_fadeIn->setValue(m_model->fadeIn());
    m_fadeOut->setValue(m_model->fadeOut());
}

} // namespace kinora::inspector
