/*
 * Builds the settings window: a General tab for updates, theme, motion and privacy, and a
 * Shortcuts tab generated from the reference rows. Each control is first set from the current
 * state and then connected, and a change takes effect at once through SettingsRules or the
 * updater, so there is no button to apply or cancel.
 */
#include "app/SettingsWindow.h"

#include "app/AuxiliaryWindows.h"
#include "app/PolicyLinks.h"
#include "app/SettingsRules.h"
#include "platform/ui/Symbols.h"
#include "platform/update/Updater.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kinora::app {

namespace {

QLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A key's name of two or more characters gets 6 px of padding at each side, as in "Ctrl"; a single
// one such as "B" gets none and relies on the minimum width to look like a key.
QLabel *keyCap(const QString &key, QWidget *parent)
{
    auto *cap = new QLabel(key, parent);
    cap->setAlignment(Qt::AlignCenter);
    cap->setMinimumSize(20, 18);
    const int padding = key.size() >= 2 ? 6 : 0;
    cap->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 6px;"
                                      " background: palette(alternate-base); padding: 0 %1px; }")
                           .arg(padding));
    return cap;
}

} // namespace

SettingsWindow::SettingsWindow(SettingsRules &rules, update::Updater *updater, QWidget *parent)
    : QWidget(parent, Qt::Window), m_rules(rules)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Settings"));
    closeWithEscapeOrCtrlW(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    // The pages are made without a parent; the tab widget takes ownership of them here.
    tabs->addTab(buildGeneralTab(updater), ui::symbolIcon(u"gearshape"), tr("General"));
    tabs->addTab(buildShortcutsTab(), ui::symbolIcon(u"keyboard"), tr("Shortcuts"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
}

// The updater may be null: the update box is then unchecked, disabled and connected to nothing.
QWidget *SettingsWindow::buildGeneralTab(update::Updater *updater)
{
    auto *page = new QWidget;
    // Both tabs use the same fixed width, which also gives the wrapped labels a definite width to
    // break their lines at.
    page->setFixedWidth(400);
    auto *layout = new QVBoxLayout(page);

    auto *general = new QGroupBox(page);
    auto *form = new QFormLayout(general);
    auto *autoUpdate = new QCheckBox(tr("Automatically update"), general);
    autoUpdate->setObjectName(QStringLiteral("automaticallyUpdate"));
    // Being able to download decides whether the box can be used, the stored choice whether it is
    // checked, so a disabled box can still show as checked.
    autoUpdate->setEnabled(updater && updater->configuration().canDownload());
    autoUpdate->setChecked(updater && updater->automaticallyDownloadsUpdates());
    if (updater)
        connect(autoUpdate, &QCheckBox::toggled, updater, &update::Updater::setAutomaticallyDownloadsUpdates);
    form->addRow(autoUpdate);

    auto *theme = new QComboBox(general);
    theme->setObjectName(QStringLiteral("themePicker"));
    // Each entry carries its theme as an int, and the handler below casts it back, so the entries
    // can be reordered or translated freely.
    theme->addItem(tr("Auto"), QVariant::fromValue(int(Theme::automatic)));
    theme->addItem(tr("Light"), QVariant::fromValue(int(Theme::light)));
    theme->addItem(tr("Dark"), QVariant::fromValue(int(Theme::dark)));
    theme->setCurrentIndex(theme->findData(int(m_rules.theme())));
    // activated comes only from the user's choice, not from setCurrentIndex(). It also comes when
    // the same entry is picked again, which chooseTheme() ignores.
    connect(theme, &QComboBox::activated, this,
            [this, theme](int index) { m_rules.chooseTheme(Theme(theme->itemData(index).toInt())); });
    form->addRow(tr("Theme"), theme);
    auto *reduceMotion = new QCheckBox(tr("Reduce motion"), general);
    reduceMotion->setObjectName(QStringLiteral("reduceMotion"));
    // Set before the connection is made, so that showing the stored value does not write it back.
    reduceMotion->setChecked(m_rules.reduceMotion());
    connect(reduceMotion, &QCheckBox::toggled, this, [this](bool reduce) { m_rules.setReduceMotion(reduce); });
    form->addRow(reduceMotion);
    QLabel *explanation = wrapped(tr("With automatic updates on, a new version is downloaded in the background and "
                                     "verified against the publisher's signature, then shown to you to install; "
                                     "nothing is installed by itself. Plinkwave Kinora is in beta; rough edges are "
                                     "expected, and your feedback shapes what comes next."),
                                  general);
    explanation->setObjectName(QStringLiteral("updatesExplanation"));
    form->addRow(explanation);
    layout->addWidget(general);

    auto *privacy = new QGroupBox(tr("Privacy"), page);
    auto *column = new QVBoxLayout(privacy);
    column->setSpacing(4);
    column->addWidget(wrapped(tr("During the beta, anonymous, aggregate usage data is collected to help diagnose "
                                 "issues and improve Plinkwave Kinora. No personal information is collected."),
                              privacy));
    auto *usage = new QCheckBox(tr("Share anonymous usage data"), privacy);
    usage->setObjectName(QStringLiteral("usageData"));
    usage->setChecked(SettingsRules::usageDataEnabled());
    // The slot is a static function, so the window serves only as the context that ends the
    // connection when it is destroyed.
    connect(usage, &QCheckBox::toggled, this, &SettingsRules::setUsageDataEnabled);
    column->addWidget(usage);
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(kPrivacyUrl), tr("Read Privacy Policy and EULA")),
                            privacy);
    // The label opens the address in the desktop's browser itself, with no handler here.
    link->setOpenExternalLinks(true);
    column->addWidget(link);
    layout->addWidget(privacy);
    // Takes up the spare height, so the groups stay at the top of the page.
    layout->addStretch();
    return page;
}

QWidget *SettingsWindow::buildShortcutsTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("shortcutsTab"));
    page->setFixedWidth(400);
    auto *layout = new QVBoxLayout(page);
    QGroupBox *section = nullptr;
    QVBoxLayout *rows = nullptr;
    for (const ShortcutReferenceRow &row : shortcutReference()) {
        // Starts a group at the first row and wherever the section changes. The present rows give
        // three: Playback with five, Editing with three and Project with one. A section that came
        // back later in the list would get a second group.
        if (!section || section->title() != row.section) {
            section = new QGroupBox(row.section, page);
            rows = new QVBoxLayout(section);
            layout->addWidget(section);
        }
        auto *line = new QHBoxLayout;
        line->setContentsMargins(12, 4, 12, 4);
        line->addWidget(new QLabel(row.action, section));
        // Pushes the key caps to the right edge, away from the action's name.
        line->addStretch();
        line->setSpacing(4);
        for (const QString &key : row.keys)
            line->addWidget(keyCap(key, section));
        // The line was made without a parent; adding it hands it to the group's layout.
        rows->addLayout(line);
    }
    // The footer goes into the last group opened. With no rows there is no group to hold it, and
    // it is left out.
    if (rows)
        rows->addWidget(wrapped(shortcutReferenceFooter(), section));
    layout->addStretch();
    return page;
}

} // namespace kinora::app
