// The text inspector's rules apart from its widgets: seeding from the element, the opacity it
// shows, the colour and background commits, the line height's value rule, text and scrub, the
// weight list, the font list and the entrance speed caption.
#include "support/TestMain.h"

#include "inspector/TextInspectorRules.h"

#include <QTest>

using namespace kinora;
using namespace kinora::inspector;

namespace {

SceneElement textRulesElement()
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::text;
    element.key = QStringLiteral("pw-text-1");
    element.text = QStringLiteral("Hello");
    return element;
}

Keyframe textRulesKey(double time, double value)
{
    return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("linear")};
}

AnimatedProperty textRulesProperty(const QString &name, double rest, QList<Keyframe> keys = {})
{
    return AnimatedProperty{QUuid::createUuid(), name, rest, keys};
}

} // namespace


class TextInspectorRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void elementWithoutFieldsShowsThePageDefaults()
    {
        const TextInspectorState state = seedTextInspectorState(textRulesElement());
        QCOMPARE(state.posX, 760.0);
        QCOMPARE(state.posY, 480.0);
        QCOMPARE(state.fontSize, 96.0);
        QCOMPARE(state.fontWeight, qint64(700));
        QCOMPARE(state.textColor, QColor(Qt::white));
        QCOMPARE(state.align, SceneElement::TextAlign::center);
        QVERIFY(!state.lineHeight && !state.fontFamily && !state.italic && !state.hasBackground);
        QCOMPARE(state.bgColor, QColor(0xf6, 0xcf, 0x5e));
        QCOMPARE(state.opacity, 1.0);
        QCOMPARE(state.entranceSpeedLog, 0.0);
        QVERIFY(state.name.isEmpty());
    }

    void seedingReadsEveryField()
    {
        SceneElement e = textRulesElement();
        e.name = QStringLiteral("Title");
        e.hasCustomName = true;
        e.fontFamily = QStringLiteral("Serif");
        e.fontWeight = 650;
        e.italic = true;
        e.fontSize = 50;
        e.textAlign = SceneElement::TextAlign::right;
        e.lineHeight = 1.5;
        e.letterSpacing = -2;
        e.color = QStringLiteral("#FF0000");
        e.backgroundColor = QStringLiteral("#00ff00");
        e.backgroundPadLeft = 18;
        e.backgroundPadY = 6;
        e.backgroundRadius = 21;
        e.x = 12;
        e.y = -4;
        e.entranceSpeed = 2;
        const TextInspectorState state = seedTextInspectorState(e);
        QCOMPARE(state.name, QStringLiteral("Title"));
        QCOMPARE(state.fontFamily, std::optional<QString>(QStringLiteral("Serif")));
        QCOMPARE(state.fontWeight, qint64(650));
        QVERIFY(state.italic);
        QCOMPARE(state.fontSize, 50.0);
        QCOMPARE(state.align, SceneElement::TextAlign::right);
        QCOMPARE(state.lineHeight, std::optional<double>(1.5));
        QCOMPARE(state.letterSpacing, -2.0);
        QCOMPARE(state.textColor, QColor(Qt::red));
        QVERIFY(state.hasBackground);
        QCOMPARE(state.bgColor, QColor(Qt::green));
        QCOMPARE((QList<double>{state.bgPadH, state.bgPadY, state.bgRadius}), (QList<double>{18, 6, 21}));
        QCOMPARE((QList<double>{state.posX, state.posY}), (QList<double>{12, -4}));
        QCOMPARE(state.entranceSpeedLog, 1.0);

        e.hasCustomName.reset(); // the automatic name is the placeholder, not the field's text
        QVERIFY(seedTextInspectorState(e).name.isEmpty());
    }

    void opacityShown_data()
    {
        QTest::addColumn<QList<AnimatedProperty>>("properties");
        QTest::addColumn<double>("shown");
        QTest::addColumn<bool>("keyframed");
        QTest::addColumn<bool>("entrance");
        QTest::newRow("no opacity property") << QList<AnimatedProperty>{textRulesProperty("scale", 2)} << 1.0 << false << false;
        QTest::newRow("resting value") << QList<AnimatedProperty>{textRulesProperty("opacity", 0.4)} << 0.4 << false << false;
        QTest::newRow("earliest keyframe, not the first listed")
            << QList<AnimatedProperty>{textRulesProperty("opacity", 1, {textRulesKey(0.5, 0.9), textRulesKey(0.2, 0.3)})} << 0.3
            << true << false;
        QTest::newRow("equal times: first listed")
            << QList<AnimatedProperty>{textRulesProperty("opacity", 1, {textRulesKey(0.2, 0.6), textRulesKey(0.2, 0.1)})} << 0.6
            << true << false;
        QTest::newRow("first opacity property counts")
            << QList<AnimatedProperty>{textRulesProperty("opacity", 0.7), textRulesProperty("opacity", 0.2, {textRulesKey(0, 0)})}
            << 0.7 << false << false;
        QTest::newRow("name matched exactly") << QList<AnimatedProperty>{textRulesProperty("Opacity", 0.2)} << 1.0 << false << false;
        // An entrance fades in from 0: the element's opacity is the one it arrives at.
        QTest::newRow("entrance: where it arrives")
            << QList<AnimatedProperty>{textRulesProperty("opacity", 0.8, {textRulesKey(0.6, 0.8), textRulesKey(0.1, 0)})}
            << 0.8 << true << true;
    }
    void opacityShown()
    {
        QFETCH(QList<AnimatedProperty>, properties);
        QFETCH(double, shown);
        QFETCH(bool, keyframed);
        QFETCH(bool, entrance);
        SceneElement e = textRulesElement();
        QCOMPARE(inspectorOpacity(e), 1.0);
        QVERIFY(!hasOpacityKeyframes(e));
        if (entrance)
            e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
        e.animation = AnimationProps{properties};
        QCOMPARE(inspectorOpacity(e), shown);
        QCOMPARE(hasOpacityKeyframes(e), keyframed);
    }

    void colorCommits_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<std::optional<QString>>("commit");
        const auto none = std::optional<QString>();
        QTest::newRow("absent is white") << none << QColor(Qt::white) << none;
        QTest::newRow("upper case is the same colour")
            << std::optional<QString>("#FF8800") << QColor(0xff, 0x88, 0x00) << none;
        QTest::newRow("new colour in lower case")
            << std::optional<QString>("#FF8800") << QColor(0xAA, 0xBB, 0xCC) << std::optional<QString>("#aabbcc");
        QTest::newRow("no colour") << none << QColor() << none;
    }
    void colorCommits()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QColor, picked);
        QFETCH(std::optional<QString>, commit);
        QCOMPARE(changedColorText(stored, QStringLiteral("#ffffff"), picked), commit);
    }

    void backgroundColorCommitsOnlyWithABackground()
    {
        SceneElement e = textRulesElement();
        QCOMPARE(changedBackgroundColorText(e, QColor(Qt::red)), std::optional<QString>());
        e.backgroundColor = QStringLiteral("#F6CF5E");
        QCOMPARE(changedBackgroundColorText(e, QColor(0xf6, 0xcf, 0x5e)), std::optional<QString>());
        QCOMPARE(changedBackgroundColorText(e, QColor(Qt::red)), std::optional<QString>("#ff0000"));
    }

    void nameIsTrimmedOfSpacesAndTabs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces and tabs") << " \tTitle \t" << "Title";
        QTest::newRow("only spaces") << "   " << "";
        QTest::newRow("inner spaces stay") << " A  B " << "A  B";
        QTest::newRow("line break stays") << "Title\n" << "Title\n";
    }
    void nameIsTrimmedOfSpacesAndTabs()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(trimmedElementName(typed), name);
    }

    void lineHeightNormalised_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("normalised");
        QTest::newRow("5 to the top") << 5.0 << 3.0;
        QTest::newRow("0.2 to the bottom") << 0.2 << 0.5;
        QTest::newRow("1.234 on the grid") << 1.234 << 1.25;
        QTest::newRow("1.225 half away from zero") << 1.225 << 1.25;
        QTest::newRow("NaN") << qQNaN() << 0.5;
        QTest::newRow("on the grid") << 1.2 << 1.2;
    }
    void lineHeightNormalised()
    {
        QFETCH(double, value);
        QFETCH(double, normalised);
        QCOMPARE(normalizedLineHeight(value), normalised);
    }

    void lineHeightArrows_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("result");
        QTest::newRow("up on Auto") << std::optional<double>() << 1 << 1.25;
        QTest::newRow("down on Auto") << std::optional<double>() << -1 << 1.15;
        QTest::newRow("down on 0.5 stays") << std::optional<double>(0.5) << -1 << 0.5;
        QTest::newRow("up on 3 stays") << std::optional<double>(3.0) << 1 << 3.0;
    }
    void lineHeightArrows()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(int, direction);
        QFETCH(double, result);
        QCOMPARE(steppedLineHeight(value, direction), result);
    }

    void lineHeightText_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("Auto is empty") << "en_US" << std::optional<double>() << "";
        QTest::newRow("whole") << "en_US" << std::optional<double>(1) << "1";
        QTest::newRow("one decimal") << "en_US" << std::optional<double>(1.5) << "1.5";
        QTest::newRow("two decimals") << "en_US" << std::optional<double>(1.25) << "1.25";
        QTest::newRow("rounded to two") << "en_US" << std::optional<double>(1.234) << "1.23";
        QTest::newRow("comma locale") << "de_DE" << std::optional<double>(1.25) << "1,25";
    }
    void lineHeightText()
    {
        QFETCH(QString, localeName);
        QFETCH(std::optional<double>, value);
        QFETCH(QString, text);
        QCOMPARE(kinora::inspector::lineHeightText(value, QLocale(localeName)), text);
    }

    void lineHeightTyped_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("number, not normalised") << "en_US" << "5" << true << std::optional<double>(5);
        QTest::newRow("decimal") << "en_US" << "1.234" << true << std::optional<double>(1.234);
        QTest::newRow("empty is Auto") << "en_US" << "  " << true << std::optional<double>();
        QTest::newRow("comma locale") << "de_DE" << "0,2" << true << std::optional<double>(0.2);
        QTest::newRow("not a number") << "en_US" << "tall" << false << std::optional<double>();
    }
    void lineHeightTyped()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, typed);
        QFETCH(bool, readable);
        QFETCH(std::optional<double>, value);
        const std::optional<std::optional<double>> read = readLineHeightText(typed, QLocale(localeName));
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, value);
    }

    // Press at 0; the scrub starts at 2 px and every later pixel counts.
    void lineHeightScrub_data()
    {
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<QList<double>>("path");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("end");
        const auto autoValue = std::optional<double>();
        QTest::newRow("2 to 52 px from Auto") << autoValue << QList<double>{1, 2, 27, 52} << 0 << 2.2;
        QTest::newRow("100 px left stops at 0.5") << autoValue << QList<double>{-2, -102} << 0 << 0.5;
        QTest::newRow("overshoot undone first") << autoValue << QList<double>{-2, -102, -62} << 0 << 0.5;
        QTest::newRow("back past the overshoot") << autoValue << QList<double>{-2, -102, -2} << 0 << 1.2;
        QTest::newRow("Shift: 5 px is 1.0") << std::optional<double>(1.0) << QList<double>{2, 7}
                                           << int(Qt::ShiftModifier) << 2.0;
        QTest::newRow("Alt: 10 px is 0.02") << std::optional<double>(1.0) << QList<double>{2, 12}
                                           << int(Qt::AltModifier) << 1.0;
        QTest::newRow("Alt: 20 px reaches 1.05") << std::optional<double>(1.0) << QList<double>{2, 22}
                                                << int(Qt::AltModifier) << 1.05;
        QTest::newRow("Ctrl is fine too") << std::optional<double>(1.0) << QList<double>{2, 22}
                                          << int(Qt::ControlModifier) << 1.05;
        QTest::newRow("Shift and Alt cancel") << std::optional<double>(1.0) << QList<double>{2, 27}
                                              << int(Qt::ShiftModifier | Qt::AltModifier) << 1.5;
    }
    void lineHeightScrub()
    {
        QFETCH(std::optional<double>, start);
        QFETCH(QList<double>, path);
        QFETCH(int, modifiers);
        QFETCH(double, end);
        LineHeightScrub scrub;
        std::optional<double> value = start;
        for (double x : path) {
            const LineHeightScrub::Update update =
                scrub.moved(QPointF(x, 0), value, Qt::KeyboardModifiers(modifiers));
            if (update.write)
                value = update.write;
        }
        QVERIFY(value);
        QCOMPARE(*value, end);
        QVERIFY(scrub.end());
        QVERIFY(!scrub.end());
    }

    void shortMovementIsNoScrub()
    {
        LineHeightScrub scrub;
        QVERIFY(!scrub.moved(QPointF(1, 1), 1.5, {}).began);
        QVERIFY(!scrub.end()); // a click: the owner focuses the field and commits nothing
        QVERIFY(scrub.moved(QPointF(0, 2), 1.5, {}).began); // vertical travel starts it too
    }

    void weights()
    {
        QCOMPARE(textWeights().size(), 9);
        QCOMPARE(textWeightIndex(700), 6);
        QCOMPARE(QString::fromLatin1(textWeights().at(6).label), QStringLiteral("Bold"));
        QCOMPARE(textWeightIndex(100), 0);
        QCOMPARE(textWeightIndex(650), -1);
    }

    void fontFamiliesByCodeUnits()
    {
        QCOMPARE(sortedFontFamilies({"b", "Z", "a", "\u00c9cole", "A", "a"}),
                 (QStringList{"A", "Z", "a", "b", "\u00c9cole"}));
    }

    // Qt names a family that two makers installed once per maker; the page knows it by its
    // plain name. A name of one maker that happens to end in brackets is a family's own.
    void familiesTwoMakersInstalledByTheirPlainNames()
    {
        QCOMPARE(sortedFontFamilies({"Nimbus Sans [URW ]", "C059 [urw]", "DejaVu Sans", "Nimbus Sans [urw]",
                                     "C059 [UKWN]", "Nimbus Sans [UKWN]", "Lab [Draft]"}),
                 (QStringList{"C059", "DejaVu Sans", "Lab [Draft]", "Nimbus Sans"}));
    }

    void entranceSpeed_data()
    {
        QTest::addColumn<double>("released");
        QTest::addColumn<double>("snapped");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0.1 snaps to 1x") << 0.1 << 0.0 << QString::fromUtf8("Speed: 1\u00d7");
        QTest::newRow("-0.149 snaps") << -0.149 << 0.0 << QString::fromUtf8("Speed: 1\u00d7");
        QTest::newRow("0.15 stays") << 0.15 << 0.15 << QString::fromUtf8("Speed: 1.1\u00d7");
        QTest::newRow("log 1 is 2x") << 1.0 << 1.0 << QString::fromUtf8("Speed: 2\u00d7");
        QTest::newRow("quarter speed") << -2.0 << -2.0 << QString::fromUtf8("Speed: 0.25\u00d7");
    }
    void entranceSpeed()
    {
        QFETCH(double, released);
        QFETCH(double, snapped);
        QFETCH(QString, caption);
        QCOMPARE(snappedEntranceSpeedLog(released), snapped);
        QCOMPARE(entranceSpeedCaption(snapped), caption);
    }

    void captionIgnoresTheUsersLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const QString caption = entranceSpeedCaption(std::log2(1.5));
        QLocale::setDefault(before);
        QCOMPARE(caption, QString::fromUtf8("Speed: 1.5\u00d7"));
    }
};

KINORA_TEST_MAIN(TextInspectorRulesTest)
#include "tst_text_inspector_rules.moc"
