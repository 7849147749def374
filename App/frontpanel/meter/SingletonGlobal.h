#pragma once
// Where this board sits in the unit and which display it drives. Created from
// the board's own eth0 address before any page asks for it.

class cSingletonGlobal {
public:
    // The first call decides from the own address; later calls ignore it.
    static cSingletonGlobal* GetInstance(const char* pOwnAddress);
    // Forgets the instance so that the next GetInstance decides again.
    static void Reset();

    bool SetBoardDetails();
    int SetDisplayDetails(const char* pOwnAddress);

    int BoardPosition = 0;  // 1, 2: two-board unit; 3: one 4.3-inch board; 0: unknown
    bool IsDisplay43 = false;

    ~cSingletonGlobal();

private:
    explicit cSingletonGlobal(const char* pOwnAddress);
    static cSingletonGlobal* pInstance;
    static bool bInstanceFlag;
};
