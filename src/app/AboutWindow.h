#pragma once

#include "app/Acknowledgements.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace kinora::app {

// One clickable acknowledgement: name, summary and a chevron, tinted while hovered.
class AcknowledgementRow : public QAbstractButton
{
    Q_OBJECT
public:
    AcknowledgementRow(Acknowledgement acknowledgement, QWidget *parent = nullptr);
    const Acknowledgement &acknowledgement() const { return m_acknowledgement; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Acknowledgement m_acknowledgement;
    bool m_hovering = false;
};

// The full licence of one library, with links to its project and licence pages.
class LicenseSheet : public QDialog
{
    Q_OBJECT
public:
    LicenseSheet(const Acknowledgement &acknowledgement, QWidget *parent = nullptr);
};

// The About window: icon, name, version, the terms line, the libraries this build uses and
// the copyright line. One per process, reopened rather than duplicated.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(const QList<Acknowledgement> &acknowledgements, QWidget *parent = nullptr);

    // The licence sheet shown now, if any.
    LicenseSheet *licenseSheet() const { return m_sheet; }
    void showLicense(const Acknowledgement &acknowledgement);

private:
    QPointer<LicenseSheet> m_sheet;
};

} // namespace kinora::app
