/*
 * Declares Alpha and includes nothing, so the header chain ends here.
 */
#pragma once
void Alpha();
