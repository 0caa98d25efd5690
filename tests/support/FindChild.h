#pragma once
// Reaches a window's widget the way a person names it: by its objectName. A missing child
// (or one of another type) ends the running test with the name, instead of a crash on a
// null pointer further down.
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

template <typename T> T* child(const QObject* parent, const QString& name)
{
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found)
        throw std::runtime_error("no child named \"" + name.toStdString() + "\" of the expected type");
    return found;
}

template <typename T> T* child(const QObject& parent, const QString& name)
{
    return child<T>(&parent, name);
}

template <typename T, typename Owner> T* child(const std::unique_ptr<Owner>& parent, const QString& name)
{
    return child<T>(parent.get(), name);
}
