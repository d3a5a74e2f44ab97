/*
 * Builds the export dialog, runs the save dialog, and connects the result to the code that does
 * the exporting. Widget state is derived: a click on a card or the switch writes to QSettings, and
 * refresh() reads the settings and the project back into the cards, switch, summary and button.
 * The selected tab lives in the sheet itself, so a new sheet opens on Video. Pressing Export asks
 * the picker for a path, closes the sheet, then calls onExportVideo or onExportImage, which
 * presentExportSheet() must have set for anything to be written.
 */
#include "export/ExportSheet.h"

#include "controller/ProjectController.h"
#include "export/ExportRun.h"
#include "export/ExportStill.h"
#include "media/VideoEncoding.h"
#include "model/Project.h"
#include "platform/AppPaths.h"
#include "platform/ui/PlainText.h"
#include "preview/GLComposition.h"
#include "preview/PreviewEngine.h"
#include "widgets/SegmentButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace kinora::exporting {

namespace {

constexpr int kSheetWidth = 360;

// A format card: its name, description and file type, checked when it is the choice.
class CardButton : public QPushButton
{
public:
    // The text sits in child labels laid out in a grid, not in the button's own text, so the
    // accessible name has to be set by hand. The constructor leaves the card unchecked; the sheet
    // decides which one is checked.
    CardButton(const FormatCard &card, QWidget *parent) : QPushButton(parent)
    {
        setCheckable(true);
        // In a dialog an auto-default button takes over the Return key once it has focus.
        // Switching that off keeps Return on the Export button.
        setAutoDefault(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        setAccessibleName(card.name + QStringLiteral(", ") + card.blurb);
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(12, 9, 12, 9);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(2);
        auto *name = new QLabel(card.name, this);
        QFont bold = name->font();
        bold.setWeight(QFont::Medium);
        bold.setBold(true);
        name->setFont(bold);
        auto *badge = new QLabel(card.badge, this);
        badge->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        badge->setForegroundRole(QPalette::PlaceholderText);
        auto *blurb = new QLabel(card.blurb, this);
        blurb->setWordWrap(true);
        blurb->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(name, 0, 0);
        grid->addWidget(badge, 0, 1, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(blurb, 1, 0, 1, 2);
        // A disabled button emits no clicked signal, so a card that is unavailable here can never
        // reach chooseFormat().
        if (!card.enabled) {
            auto *reason = new QLabel(card.disabledReason, this);
            reason->setObjectName(QStringLiteral("disabledReason"));
            reason->setWordWrap(true);
            grid->addWidget(reason, 2, 0, 1, 2);
            setToolTip(card.disabledReason);
            setEnabled(false);
        }
        grid->setColumnStretch(0, 1);
        // The labels cover most of the card, so they must let mouse events through to the button
        // beneath. This runs last so that it also finds the reason label added for a disabled
        // card.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The blurb wraps, so the card's height depends on its width. QPushButton measures its own
    // text and icon, which are empty here, so the size functions ask the grid layout instead.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
    QSize sizeHint() const override
    {
        // The sheet's width less its left and right margins of 20 each: 360 - 40 = 320.
        const int width = kSheetWidth - 40;
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

// Runs the dialog modally and returns nullopt when it is cancelled. The path comes back as chosen;
// the sheet completes a missing extension itself, because another picker may be set in place of
// this one.
std::optional<QString> pickDestination(QWidget *parent, const DestinationRequest &request)
{
    QFileDialog dialog(parent, request.title, paths::fileDialogFolder(QStandardPaths::MoviesLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An empty filter means a folder name is wanted, so no default suffix is set and nothing gets
    // appended to it. Otherwise the suffix comes from the suggestion: "Demo.mov" gives "mov".
    if (!request.filter.isEmpty()) {
        dialog.setNameFilter(request.filter);
        dialog.setDefaultSuffix(QFileInfo(request.suggestion).suffix());
    }
    dialog.selectFile(request.suggestion);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Reached only after an accepted choice, so cancelling leaves the remembered folder alone.
    paths::rememberSaveFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

// The project is kept by reference and must outlive the sheet. The widgets are built first and
// filled by the refresh() at the end, which needs all of them to exist.
ExportSheet::ExportSheet(const Project &project, ExportSheetRules rules, QWidget *parent)
    : QDialog(parent), m_project(project), m_rules(rules), m_pick(pickDestination)
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(tr("Export"));
    setFixedWidth(kSheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The dialog takes its layout's size and cannot be resized by the user. The cards' hint of 320
    // plus both side margins comes to kSheetWidth again.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Export"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setAccessibleName(tr("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(2);
    m_tabs = new QButtonGroup(this);
    for (const auto &[medium, text] : {std::pair{ExportMedium::video, QStringLiteral("Video")},
                                       std::pair{ExportMedium::image, QStringLiteral("Image")}}) {
        auto *tab = new widgets::SegmentButton(text, this);
        // The enum value doubles as the button id, so the id that idClicked delivers converts
        // straight back to a medium.
        m_tabs->addButton(tab, int(medium));
        tabRow->addWidget(tab);
    }
    m_tabs->button(int(ExportMedium::video))->setChecked(true);
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { setMedium(ExportMedium(id)); });
    column->addLayout(tabRow);

    // Both tabs take the height of the taller (the video cards), so switching never moves
    // the rows below.
    m_cards = new QStackedWidget(this);
    auto *videoPage = new QWidget(m_cards);
    auto *videoColumn = new QVBoxLayout(videoPage);
    videoColumn->setContentsMargins(0, 0, 0, 0);
    videoColumn->setSpacing(6);
    for (const FormatCard &card : m_rules.videoCards()) {
        auto *button = new CardButton(card, videoPage);
        // Video cards must carry a preset, as it is dereferenced unchecked. The lambda below
        // captures this copy because the card list is gone once the loop ends.
        const ExportPreset preset = *card.preset;
        connect(button, &QPushButton::clicked, this, [this, preset] { chooseFormat(preset); });
        videoColumn->addWidget(button);
        m_cardButtons.append({card.preset, button});
    }
    auto *imagePage = new QWidget(m_cards);
    auto *imageColumn = new QVBoxLayout(imagePage);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    auto *png = new CardButton(ExportSheetRules::imageCard(), imagePage);
    png->setChecked(true);
    // A click toggles a checkable button, which would uncheck the only image card; this checks it
    // again.
    connect(png, &QPushButton::clicked, png, [png] { png->setChecked(true); });
    imageColumn->addWidget(png);
    imageColumn->addStretch(1);
    m_cardButtons.append({std::nullopt, png});
    // The order matters: refresh() selects page 0 for video and page 1 for image.
    m_cards->addWidget(videoPage);
    m_cards->addWidget(imagePage);
    column->addWidget(m_cards);

    m_transparentRow = new QWidget(this);
    auto *switchColumn = new QVBoxLayout(m_transparentRow);
    switchColumn->setContentsMargins(4, 0, 4, 0);
    switchColumn->setSpacing(1);
    m_transparent = new QCheckBox(tr("Transparent background"), m_transparentRow);
    auto *caption = new QLabel(tr("Scene backgrounds are left out of the video so it overlays whatever sits beneath it."),
                               m_transparentRow);
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    switchColumn->addWidget(m_transparent);
    switchColumn->addWidget(caption);
    // The hidden row keeps its space, so the sheet does not change height when a format without
    // the transparency switch is chosen.
    QSizePolicy keep = m_transparentRow->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_transparentRow->setSizePolicy(keep);
    connect(m_transparent, &QCheckBox::toggled, this, [](bool on) { QSettings().setValue(kExportTransparentKey, on); });
    column->addWidget(m_transparentRow);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    m_summary->setTextFormat(Qt::PlainText);
    column->addWidget(m_summary);

    m_export = new QPushButton(this);
    m_export->setDefault(true);
    m_export->setAutoDefault(true);
    m_export->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_export, &QPushButton::clicked, this, &ExportSheet::exportSelected);
    column->addWidget(m_export);

    // Changes made to the project while the sheet is open reach the summary through these signals.
    // The project's name is not watched, as it is read when the destination is asked for.
    for (auto signal : {&Project::widthChanged, &Project::heightChanged, &Project::fpsChanged, &Project::scenesChanged})
        connect(&m_project, signal, this, &ExportSheet::refresh);
    refresh();
}

// Read from the settings on each call, never cached. The rules turn an unknown or unavailable
// value into ProRes 4444 without rewriting the stored text.
ExportPreset ExportSheet::format() const
{
    return m_rules.format(QSettings().value(kExportVideoFormatKey, QStringLiteral("proRes4444")).toString());
}

// Only stores the choice; refresh() then reads it back and sets the check marks. That also
// rechecks the current card when it is clicked again, since the click itself has just unchecked
// it.
void ExportSheet::chooseFormat(ExportPreset preset)
{
    QSettings().setValue(kExportVideoFormatKey, rawValue(preset));
    refresh();
}

// Also called from idClicked. Checking the button in code does not emit that signal, so the call
// does not loop.
void ExportSheet::setMedium(ExportMedium medium)
{
    m_medium = medium;
    m_tabs->button(int(medium))->setChecked(true);
    refresh();
}

// Passing nullopt finds the PNG card; a preset without a card gives nullptr.
QAbstractButton *ExportSheet::cardButton(std::optional<ExportPreset> preset) const
{
    for (const auto &[cardPreset, button] : m_cardButtons) {
        if (cardPreset == preset)
            return button;
    }
    return nullptr;
}

void ExportSheet::refresh()
{
    const ExportPreset chosen = format();
    for (const auto &[preset, button] : m_cardButtons) {
        // The PNG card has no preset and is skipped, so it stays checked whatever video format is
        // stored.
        if (preset)
            button->setChecked(*preset == chosen);
    }
    m_cards->setCurrentIndex(m_medium == ExportMedium::video ? 0 : 1);
    m_transparentRow->setVisible(m_rules.offersTransparency(m_medium, chosen));
    {
        // Without the blocker, setChecked() would fire toggled and write the displayed value to
        // the settings, storing the default of true before the user had touched the switch.
        const QSignalBlocker quiet(m_transparent);
        m_transparent->setChecked(QSettings().value(kExportTransparentKey, true).toBool());
    }
    m_summary->setText(ExportSheetRules::summaryFor(m_medium, chosen, m_project.width(), m_project.height(),
                                                    m_project.fps(), m_project.totalDuration()));
    m_export->setText(ExportSheetRules::exportButtonTitle(m_medium));
}

void ExportSheet::exportSelected()
{
    if (m_medium == ExportMedium::image)
        exportImage();
    else
        exportVideo();
}

// The preset is read once, before the picker opens, so the suggested name, the filter and the
// request agree. With no scenes, or a cancelled picker, it returns early and the sheet stays open.
void ExportSheet::exportVideo()
{
    if (m_project.scenes().isEmpty())
        return;
    const ExportPreset preset = format();
    const std::optional<QString> chosen =
        m_pick(this, {QStringLiteral("Export Video"), ExportSheetRules::suggestedName(m_project.name(), preset),
                      ExportSheetRules::fileFilter(preset)});
    if (!chosen || chosen->isEmpty())
        return;
    // The stored switch may be on from another format, so the rules decide whether it counts for
    // this preset.
    const bool transparent =
        m_rules.transparentFlag(preset, QSettings().value(kExportTransparentKey, true).toBool());
    const ExportRequest request{ExportSheetRules::withExtension(*chosen, preset), preset, transparent};
    // The request is complete before the sheet closes. accept() emits finished, so a `closed`
    // callback given to presentExportSheet() runs before the export starts.
    accept();
    if (onExportVideo)
        onExportVideo(request);
}

// Follows the same steps as exportVideo(), with nullopt standing for PNG in the naming rules and a
// plain path handed on instead of a request.
void ExportSheet::exportImage()
{
    if (m_project.scenes().isEmpty())
        return;
    const std::optional<QString> chosen =
        m_pick(this, {QStringLiteral("Export Image"), ExportSheetRules::suggestedName(m_project.name(), std::nullopt),
                      ExportSheetRules::fileFilter(std::nullopt)});
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = ExportSheetRules::withExtension(*chosen, std::nullopt);
    accept();
    if (onExportImage)
        onExportImage(path);
}

void finishStillExport(QWidget *owner, const Result<QString> &written)
{
    // Nobody asked to see the folder: a written still opens nothing.
    if (written)
        return;
    // The failure says what failed, why and what to do; its detail follows on a line of its own.
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Export Image"), written.error(), QMessageBox::Ok,
                                owner);
    box->setObjectName(QStringLiteral("stillExportFailure"));
    ui::showPlainly(*box);
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

ExportSheet *presentExportSheet(QWidget *window, ProjectController &controller, std::function<void()> closed)
{
    // Export draws every frame through the preview, which needs OpenGL: without it the user
    // is told so instead.
    if (controller.engine().lacksOpenGL()) {
        auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Export"), preview::missingOpenGLText(),
                                    QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("exportNeedsOpenGL"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // The message takes the sheet's place for the caller too: closing it runs `closed`,
        // although nullptr is returned.
        if (closed)
            QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
        box->open();
        return nullptr;
    }
    auto *sheet = new ExportSheet(controller.project(),
                                  ExportSheetRules(canExport(ExportPreset::hevcAlpha), media::hevcEncoderNames()), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The callbacks hold guarded pointers, which turn null if the controller or window is
    // destroyed first. Then no export starts, and a late failure message simply has no owner.
    QPointer<ProjectController> guard(&controller);
    sheet->onExportVideo = [guard](const ExportRequest &request) {
        if (guard)
            startExport(*guard, request);
    };
    QPointer<QWidget> owner(window);
    sheet->onExportImage = [guard, owner](const QString &path) {
        if (!guard)
            return;
        exportStill(*guard, path, [owner](Result<QString> written) { finishStillExport(owner, written); });
    };
    if (closed)
        QObject::connect(sheet, &QDialog::finished, sheet, [closed = std::move(closed)] { closed(); });
    sheet->open();
    return sheet;
}

} // namespace kinora::exporting
