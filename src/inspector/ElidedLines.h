#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace kinora::inspector {

// `text` as it fits in at most `maxLines` lines of `width` pixels, wrapped at word boundaries
// (inside a word when one is too long): unchanged when it fits, else the first lines as they
// wrap, one per line, and the last cut at its tail with "…".
QString elidedToLines(const QString &text, const QFont &font, int width, int maxLines);

// A wrapping label that shows at most `maxLines` lines of its text, the rest cut at the tail
// with "…"; the whole text stays in its tooltip and its accessible name.
class ElidedLinesLabel : public QLabel
{
    Q_OBJECT
public:
    ElidedLinesLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QString m_full;
    int m_maxLines;
};

} // namespace kinora::inspector
