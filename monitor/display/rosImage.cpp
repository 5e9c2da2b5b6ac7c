/*
 * Stores the latest image and schedules a repaint; until one arrives, paint leaves the item empty.
 */
#include "rosImage.h"

#include <QPainter>

RosImage::RosImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents, true);
}

void RosImage::paint(QPainter *painter)
{
    if (!m_image.isNull())
        painter->drawImage(QPointF(0, 0), m_image);
}

void RosImage::setImage(const QImage &image)
{
    m_image = image;
    update();
}
