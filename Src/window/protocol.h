#ifndef PROTOCOL_H_
#define PROTOCOL_H_

// The remote-control window: answers the AA-170 line protocol on the serial link until
// the panel is touched.
void PROTOCOL_Proc(void);

#endif
