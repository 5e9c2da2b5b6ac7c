#pragma once
#include <QImage>
#include <QQuickPaintedItem>

#include "imagesink.h"

// The camera page's item: shows the vision computer's newest camera image at
// its own size from the item's top-left corner.
class RosImage : public QQuickPaintedItem, public ImageSink
{
    Q_OBJECT
    Q_INTERFACES(ImageSink)
public:
    explicit RosImage(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    QImage image() const { return m_image; }
    // Takes a newly decoded image and repaints.
    void setImage(const QImage &image) override;

private:
    QImage m_image;
};
