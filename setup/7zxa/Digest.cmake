# Writes the SHA-256 of IN, in lower-case hex, to OUT.
file(SHA256 ${IN} digest)
file(WRITE ${OUT} "${digest}\n")
