#pragma once

// For tests that show work is done off the GUI thread: the shared thread pool held, and the
// shipped resources in a folder where a file can be replaced while that work waits.
#include "platform/AppPaths.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QSize>
#include <QTemporaryDir>
#include <QThreadPool>

namespace kinora::testing {

// Holds the shared thread pool's one thread until released, so that the work started meanwhile
// waits; the pool gets its threads back afterwards.
class SharedPoolGate
{
public:
    SharedPoolGate() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_open.acquire(); });
    }
    ~SharedPoolGate()
    {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    SharedPoolGate(const SharedPoolGate &) = delete;
    SharedPoolGate &operator=(const SharedPoolGate &) = delete;

    void release()
    {
        if (!m_released)
            m_open.release();
        m_released = true;
    }

private:
    const int m_threads;
    QSemaphore m_open;
    bool m_released = false;
};

// The shipped resources, each a link in a folder of the test's own, are the resources while
// this lives; isValid() says whether the folder was made.
class ReplaceableResources
{
public:
    ReplaceableResources()
    {
        const QDir shipped(paths::resourcesDir());
        m_valid = m_folder.isValid();
        for (const QFileInfo &entry : shipped.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            m_valid = m_valid && QFile::link(entry.absoluteFilePath(), m_folder.filePath(entry.fileName()));
        if (m_valid)
            paths::setResourcesDir(m_folder.path());
    }
    ~ReplaceableResources()
    {
        if (m_valid)
            paths::setResourcesDir(QString());
    }
    ReplaceableResources(const ReplaceableResources &) = delete;
    ReplaceableResources &operator=(const ReplaceableResources &) = delete;

    bool isValid() const { return m_valid; }

    // A plain `size` PNG in place of the resource `name`.
    bool replacePicture(const QString &name, QSize size) const
    {
        const QString path = m_folder.filePath(name);
        QFile::remove(path);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 140));
        return picture.save(path, "PNG");
    }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

} // namespace kinora::testing
