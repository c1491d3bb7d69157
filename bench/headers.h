// The headers whose cost the benchmarks and the instruction count measure:
// the Overview's example, and one of forty mixed items (every field, every
// type the plug-in makes, short and long values, numbers with leading zeros
// and signs), about ten times its size.
#ifndef TALMO_BENCH_HEADERS_H
#define TALMO_BENCH_HEADERS_H

#include <string>

namespace talmo_bench {

inline const char kExample[] =
    "DATATYPE(X12) CLASS(NEXT) CONTROLNUM(000123) DATE(020315) TIME(101530);";

inline std::string mixedHeader() {
  static const char* const kItems[] = {"DATATYPE(X12) ",
                                       "CLASS(NEXT) ",
                                       "CONTROLNUM(000123) ",
                                       "MSGNAME(PURCHASE-ORDER-850) ",
                                       "MSGSEQNO(0000042) ",
                                       "RECLEN(+80) ",
                                       "RECDLM(CRLF) ",
                                       "RECFM(VB) ",
                                       "SENDER(ACME INDUSTRIAL SUPPLY) ",
                                       "SENDQUAL(ZZ) ",
                                       "RECEIVER(GLOBAL RETAIL GROUP) ",
                                       "RECVQUAL(01) ",
                                       "FROM(GATEWAY-7) ",
                                       "UNIQUEID(7F3A9C2E-11D4-4B8A) ",
                                       "DATE(240229) ",
                                       "TIME(235959) ",
                                       "CONTROLNUM(-2147483648) ",
                                       "RECLEN(4096) ",
                                       "DATE(020315) ",
                                       "TIME(101530) "};
  std::string header;
  for (int i = 0; i < 40; ++i) header += kItems[i % 20];
  return header + ";";
}

}  // namespace talmo_bench

#endif
