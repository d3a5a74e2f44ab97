/*
 * Builds the about window and the dialog that shows one library's license. The AboutWindow
 * constructor lays out the product header, the consent links and one AcknowledgementRow per
 * library it is given, then fixes its size to that content. A row paints itself and acts as a
 * button; its click reaches showLicense, which closes the sheet still open, if there is one, and
 * opens a new LicenseSheet over the window. m_sheet is the link between those clicks. The small
 * helpers at the top give both windows and the rows the same font steps, brand colour and link
 * behaviour.
 */
#include "app/AboutWindow.h"

#include "app/AuxiliaryWindows.h"
#include "app/ColorResources.h"
#include "app/PolicyLinks.h"
#include "document/UserPreferences.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kinora::app {

namespace {

// Works on the point size, so the font passed in must be sized in points: one sized in pixels
// reports -1 here. A 10 pt font with factor 0.85 becomes 8.5 pt. The weight is always replaced, by
// normal if none is given.
QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Looked up at each call and not stored, so a row picks up a changed theme or palette the next
// time it paints.
QColor brand()
{
    return widgets::colorFor(widgets::ColorResource::brand, colorSchemeFor(UserPreferences::shared().theme(), QApplication::palette()));
}

// Takes rich text as it is, so callers must pass addresses already encoded for use in an
// attribute. Links open in the desktop's handler without a slot here, and the browser-style
// interaction lets the keyboard reach them too. The parent owns the label.
QLabel *linkLabel(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

} // namespace

AcknowledgementRow::AcknowledgementRow(Acknowledgement acknowledgement, QWidget *parent)
    : QAbstractButton(parent), m_acknowledgement(std::move(acknowledgement))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // paintEvent draws from m_acknowledgement, not from this text, so changing the button's text
    // alone would not change what is seen.
    setText(m_acknowledgement.name);
    setAccessibleName(m_acknowledgement.accessibleName());
    setAccessibleDescription(tr("Shows the full license"));
    setToolTip(m_acknowledgement.toolTip());
    // Takes all the width on offer but keeps the height from sizeHint, which fits exactly two
    // lines of text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The sum mirrors paintEvent: 10 above, the name, a gap of 2, the summary and 10 below. With line
// heights of 18 and 15 that is 55. The fonts, margins and gap must be changed in both places, or
// the text gets cut off or sits off centre.
QSize AcknowledgementRow::sizeHint() const
{
    const QFontMetrics name(scaled(font(), 1.0, QFont::DemiBold));
    const QFontMetrics summary(scaled(font(), 0.85));
    return {300, 10 + name.height() + 2 + summary.height() + 10};
}

void AcknowledgementRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the 1 pixel outline, which is centred on its path,
    // covers whole pixels and is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    if (m_hovering) {
        QColor tint = brand();
        // A light wash of 8 per cent, which leaves the text on top readable.
        tint.setAlphaF(0.08);
        painter.fillPath(shape, tint);
    }
    QColor border = palette().color(QPalette::Mid);
    border.setAlphaF(0.5);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    const QFont nameFont = scaled(font(), 1.0, QFont::DemiBold);
    const QFont summaryFont = scaled(font(), 0.85);
    const QFontMetrics nameMetrics(nameFont);
    // The 32 pixels kept free on the right are for the chevron, whose arms begin 18 pixels from
    // the edge. In a row 352 wide the text gets 308 pixels and anything longer ends in an
    // ellipsis.
    const QRect text = rect().adjusted(12, 10, -32, -10);
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_acknowledgement.name, Qt::ElideRight, text.width()));
    painter.setFont(summaryFont);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QFontMetrics summaryMetrics(summaryFont);
    painter.drawText(QRect(text.left(), text.top() + nameMetrics.height() + 2, text.width(), summaryMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     summaryMetrics.elidedText(m_acknowledgement.summary, Qt::ElideRight, text.width()));

    // The chevron.
    painter.setPen(QPen(m_hovering ? brand() : palette().color(QPalette::PlaceholderText), 1.8, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    // The point of the arrow, 14 pixels from the right edge at mid-height; both arms run back from
    // it by 4 pixels across and 5 up or down.
    const QPointF tip(width() - 14, height() / 2.0);
    painter.drawPolyline(QList<QPointF>{tip + QPointF(-4, -5), tip, tip + QPointF(-4, 5)});
}

// The flag decides the background tint and the chevron colour, and update() queues the repaint
// that shows them. leaveEvent undoes both.
void AcknowledgementRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AcknowledgementRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Reads everything it needs from the acknowledgement here and keeps no reference, so the caller's
// object may go away afterwards.
LicenseSheet::LicenseSheet(const Acknowledgement &acknowledgement, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("licenseSheet"));
    setWindowTitle(acknowledgement.name);
    // Blocks the window it belongs to, the about window, and leaves the program's other windows
    // usable.
    setWindowModality(Qt::WindowModal);
    setFixedSize(500, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 14);
    header->setSpacing(2);
    auto *name = new QLabel(acknowledgement.name, this);
    name->setObjectName(QStringLiteral("licenseName"));
    name->setFont(scaled(font(), 1.25, QFont::DemiBold));
    auto *subtitle = new QLabel(acknowledgement.subtitle(), this);
    subtitle->setObjectName(QStringLiteral("licenseLabel"));
    subtitle->setFont(scaled(font(), 0.85));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(name);
    header->addWidget(subtitle);
    layout->addLayout(header);

    // Makes a new line at each call, because a widget can take only one place in a layout.
    auto divider = [this] {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    layout->addWidget(divider());
    auto *text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    // Fixed-width letters keep the indentation and aligned columns of plain license texts intact.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Licence texts come with their own line breaks.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->document()->setDocumentMargin(20);
    text->setPlainText(acknowledgement.licenseText());
    // The only stretching item, so the text takes whatever height the header and footer leave of
    // the 480 pixels.
    layout->addWidget(text, 1);
    layout->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(16);
    // Both values go in with one arg call on purpose: an encoded address can hold sequences such
    // as %2F, which a second, chained arg would take for the placeholder %2. The full encoding
    // also turns quotation marks into escapes, so the address cannot end the href early.
    auto *project = linkLabel(QStringLiteral("<a href=\"%1\">%2 ↗</a>")
                                  .arg(acknowledgement.projectUrl.toString(QUrl::FullyEncoded), tr("View project")),
                              this);
    project->setObjectName(QStringLiteral("viewProject"));
    footer->addWidget(project);
    // The license address is optional; without it the footer has just the project link and the
    // button.
    if (acknowledgement.licenseUrl) {
        auto *terms = linkLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(acknowledgement.licenseUrl->toString(QUrl::FullyEncoded), tr("Full terms")),
                                this);
        terms->setObjectName(QStringLiteral("fullTerms"));
        footer->addWidget(terms);
    }
    footer->addStretch();
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("licenseDone"));
    // Return closes the sheet. Accepting it also deletes it, because showLicense sets
    // WA_DeleteOnClose.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    layout->addLayout(footer);
}

// The window flag makes this a window of its own even with a parent. Only the title and the close
// button are asked for, as the size is fixed.
AboutWindow::AboutWindow(const QList<Acknowledgement> &acknowledgements, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(tr("About Plinkwave Kinora"));
    closeWithEscapeOrCtrlW(this);
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(20, 28, 20, 20);
    header->setSpacing(10);
    // The label may be null, in which case the header simply starts with the name.
    if (QLabel *icon = applicationIconLabel(this, 96))
        header->addWidget(icon, 0, Qt::AlignHCenter);
    auto *name = new QLabel(QStringLiteral("Plinkwave<sup style=\"font-size:small\">®</sup> Kinora"), this);
    name->setObjectName(QStringLiteral("productName"));
    name->setTextFormat(Qt::RichText);
    name->setFont(scaled(font(), 1.6, QFont::DemiBold));
    name->setAlignment(Qt::AlignHCenter);
    header->addWidget(name);
    auto *version = new QLabel(aboutVersionText(QCoreApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("versionText"));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setAlignment(Qt::AlignHCenter);
    header->addWidget(version);
    // The addresses are filled in after translation, so a translated text has to keep both
    // placeholders inside its links.
    auto *consent = linkLabel(tr("By using this app, you agree to the <a href=\"%1\">Terms of Service</a> and "
                                 "<a href=\"%2\">Privacy Policy</a>.")
                                  .arg(QLatin1String(kTermsUrl), QLatin1String(kPrivacyUrl)),
                              this);
    consent->setFont(scaled(font(), 0.85));
    consent->setAlignment(Qt::AlignHCenter);
    consent->setWordWrap(true);
    header->addWidget(consent);
    layout->addLayout(header);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto *separatorRow = new QHBoxLayout;
    // Same side margins as the list below, so the line ends flush with the rows.
    separatorRow->setContentsMargins(24, 0, 24, 0);
    separatorRow->addWidget(separator);
    layout->addLayout(separatorRow);

    auto *list = new QVBoxLayout;
    list->setContentsMargins(24, 16, 24, 24);
    list->setSpacing(12);
    // Capitals are made after translation, so translators see the word in its normal form.
    auto *heading = new QLabel(tr("Acknowledgements").toUpper(), this);
    QFont headingFont = scaled(font(), 0.85, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(headingFont);
    heading->setForegroundRole(QPalette::PlaceholderText);
    auto *subheading = new QLabel(tr("Built with these open-source libraries."), this);
    subheading->setFont(scaled(font(), 0.85));
    subheading->setForegroundRole(QPalette::PlaceholderText);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(heading);
    titles->addWidget(subheading);
    list->addLayout(titles);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const Acknowledgement &acknowledgement : acknowledgements) {
        auto *row = new AcknowledgementRow(acknowledgement, this);
        // The lambda holds its own copy of the acknowledgement, since the list passed to the
        // constructor may be gone by the time of a click. With the window as context, the
        // connection ends when the window does.
        connect(row, &QAbstractButton::clicked, this, [this, acknowledgement] { showLicense(acknowledgement); });
        rows->addWidget(row);
    }
    list->addLayout(rows);
    // The date is read once, so a window left open over New Year keeps its line.
    auto *copyright = new QLabel(copyrightLine(QDate::currentDate()), this);
    copyright->setObjectName(QStringLiteral("copyrightLine"));
    copyright->setFont(scaled(font(), 0.85));
    copyright->setForegroundRole(QPalette::PlaceholderText);
    copyright->setAlignment(Qt::AlignHCenter);
    list->addWidget(copyright);
    layout->addLayout(list);
    // Sized to its content, 400 wide.
    setFixedSize(400, layout->hasHeightForWidth() ? layout->heightForWidth(400) : sizeHint().height());
}

// At most one sheet is open at a time. A sheet deletes itself when closed, so the test is sound
// only as long as m_sheet reads null once its sheet is gone.
void AboutWindow::showLicense(const Acknowledgement &acknowledgement)
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = new LicenseSheet(acknowledgement, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec, so no nested event loop runs and the sheet lives on after this
    // method.
    m_sheet->open();
}

} // namespace kinora::app
