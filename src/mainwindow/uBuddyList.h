#pragma once
// The contact list view's painting of the contact tree's rows: contacts, contact groups and
// communities. The model's node objects know what they show; how a row looks is decided here.

class QPainter;
class QRect;
class TTreeNodeObject;

// Paints the object's row into rect; false for an object that is none of the model's kinds.
bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object);
