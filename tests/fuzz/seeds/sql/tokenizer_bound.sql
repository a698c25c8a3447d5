["AAAAAAAA"]
SELECT fts3_tokenizer('x', $1)