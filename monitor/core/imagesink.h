#pragma once
// Where the link manager hands a decoded camera image. The camera page's
// `RosImage` implements it, so the core needs no painting code:
//
//     class RosImage : public QQuickPaintedItem, public ImageSink {
//         Q_OBJECT
//         Q_INTERFACES(ImageSink)
//     public:
//         void setImage(const QImage& image) override;  // store, then update()
//     };
//
// The page registers the item with `network.registerRosImage(item)`; the
// parameter is a QObject*, cast to ImageSink with qobject_cast, so the
// Q_INTERFACES line is required. Images are decoded only while a sink is
// registered; the link manager forgets the sink when its object is destroyed.

#include <QImage>
#include <QtPlugin>

class ImageSink
{
public:
    virtual ~ImageSink() = default;
    // Takes the newest camera image (null when it could not be decoded) and
    // repaints.
    virtual void setImage(const QImage &image) = 0;
};

#define ImageSink_iid "com.zelvo.monitor.ImageSink/1.0"
Q_DECLARE_INTERFACE(ImageSink, ImageSink_iid)
