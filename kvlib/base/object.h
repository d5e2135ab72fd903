// Root bases of the program's long-lived objects.
#pragma once

class MEMOBJECT {};

class OBJECT : public MEMOBJECT {};

// Objects are deleted through this destructor everywhere.
class ERRORCLASS : public OBJECT {
public:
    virtual ~ERRORCLASS() = default;
};
