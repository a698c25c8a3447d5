["u","file/x.yaml",5,4]
INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)