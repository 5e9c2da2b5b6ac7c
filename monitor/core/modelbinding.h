#pragma once
#include <QQmlEngine>

#include "solutionmodel.h"

// Model objects belong to C++ (QML never deletes one) and relay the model's
// update signal as their own `updated`.
template <typename T>
void bindToModel(T* object, SolutionModel* model)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    if (model)
        QObject::connect(model, &SolutionModel::tukUpdated, object, &T::updated);
}
